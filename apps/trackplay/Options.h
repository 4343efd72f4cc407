#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trackplay::cli {

// Everything the command line can ask for. Unset optionals keep the library's own defaults.
struct Options {
  std::vector<std::string> files;  // none: the game's song
  std::string output;
  bool info = false;
  bool help = false;
  bool version = false;
  bool loop = false;
  std::optional<double> seconds;
  std::optional<int> subsong;
  std::optional<int> quality;
  std::optional<double> stereo;
  std::optional<double> volume;
  bool ntsc = false;
  std::optional<int> model;
  std::optional<int> filter;
  std::optional<int> force;
  std::vector<int> mutes;
  std::optional<int> buffer;
  std::optional<int> rate;
  bool floats = false;  // 32-bit float WAV
  std::optional<double> start;
  std::optional<int> repeat;
  bool json = false;
};

// The longest render or play that --seconds may ask for: a WAV file holds a little under 6 h 46 min.
constexpr double MOST_SECONDS = 6 * 3600;

// Parses the command line the GNU way: "--name value" or "--name=value", bundled short flags ("-io"),
// a short option's value attached ("-oFILE") or following, and "--" ending the options. On a usage
// error returns nullopt and sets error to one line.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error);
const char* usage();

}  // namespace trackplay::cli
