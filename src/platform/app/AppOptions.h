#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trackplay::platform {

// The command-line options every program on this runtime understands. Anything else is left in
// `arguments` for the program itself.
struct AppOptions {
  bool headless = false;         // --headless: SDL's offscreen video, dummy audio unless SDL_AUDIODRIVER says
  std::string script;            // --script FILE: timed input (see InputScript)
  std::string architecture;      // --arch NAME: what the device reports as its processor; empty: the real one
  std::optional<uint64_t> seed;  // --seed N: the shared random generator's seed
  std::vector<std::string> arguments;
  std::string error;  // empty when the command line made sense

  static AppOptions parse(int argc, const char* const* argv);
  static const char* usage();
};

}  // namespace trackplay::platform
