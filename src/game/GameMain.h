#pragma once

#include <functional>
#include <string>
#include <vector>

namespace camerino {

// The whole program: reads the command line (the runtime's options, --url and --art), opens the
// window and runs the game until it ends. `opened` runs once the runtime is up and before the first
// frame, for hosts that replace a device service (tests catch the web links there).
int runGame(const std::vector<std::string>& commandLine, const std::function<void()>& opened = {});

}  // namespace camerino
