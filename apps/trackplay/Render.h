#pragma once

#include <string>

#include "Options.h"
#include "Song.h"

namespace trackplay::cli {

// Renders the song to options.output as a WAV file through the player's capture. Returns the exit
// status: 0, 1 with error set (and no partial file left), or the status of a stop signal.
int renderToWav(Song& song, const Options& options, std::string& error);

}  // namespace trackplay::cli
