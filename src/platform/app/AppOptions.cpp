/*
 * Fills an AppOptions in one pass over the command line, from left to right. The first mistake
 * ends the pass with an error text, and the fields set before it keep their values.
 */
#include "platform/app/AppOptions.h"

#include <cstdlib>

namespace trackplay::platform {

AppOptions AppOptions::parse(int argc, const char* const* argv) {
  AppOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesValue = arg == "--script" || arg == "--arch" || arg == "--seed";
    // Tested before the branches below, so that their argv[++i] stays inside argc.
    if (takesValue && i + 1 >= argc) {
      options.error = arg + " needs a value";
      return options;
    }
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--script") {
      options.script = argv[++i];
    } else if (arg == "--arch") {
      options.architecture = argv[++i];
    } else if (arg == "--seed") {
      const std::string value = argv[++i];
      char* end = nullptr;
      const unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
      // strtoull leaves `end` at the first character it cannot use, so "12x" is refused at the x.
      // An empty value leaves `end` at the terminator, hence its own test.
      if (value.empty() || *end != '\0') {
        options.error = "--seed needs a whole number, not \"" + value + "\"";
        return options;
      }
      options.seed = seed;
    } else {
      options.arguments.push_back(arg);
    }
  }
  return options;
}

const char* AppOptions::usage() {
  return "  --headless      run without a window (screenshots still work)\n"
         "  --script FILE   timed input: lines like \"at 210 tap playgame\", \"at 300 shot out.png\"\n"
         "  --arch NAME     processor architecture to report (for example ARM)\n"
         "  --seed N        seed of the random numbers, for repeatable runs\n";
}

}  // namespace trackplay::platform
