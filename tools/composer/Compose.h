#pragma once

#include "Module.h"
#include "Score.h"

namespace composer {

// Turns a parsed score into a module: synthesises its instruments, writes its phrases into pattern
// cells and numbers the patterns in the order the song first plays them.
Module compose(const Score& score);

// How long the module plays before it ends, assuming the default tempo of 50 ticks a second and the
// speed commands found on the rows it plays.
double playingSeconds(const Module& module);

}  // namespace composer
