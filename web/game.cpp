// Camerino in a web page: the desktop game's program, with its art packed at /art.
#include <string>
#include <vector>

#include "game/GameMain.h"

// The browser's loop leaves runGame by a JavaScript exception and keeps its stack frame, where the
// game lives (see Application::run). An exception-handling landing pad here would free that frame on
// the way out, so this file is compiled without exceptions (web/CMakeLists.txt).
int main() { return camerino::runGame(std::vector<std::string>{"camerino", "--art", "/art"}); }
