#pragma once

#include <cstddef>

// The game's background song, a module made at build time from assets/musica.score.
namespace camerino {

const unsigned char* musicaData();
std::size_t musicaSize();

}  // namespace camerino
