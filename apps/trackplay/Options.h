#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trackplay::cli {

// Everything the command line can ask for. Unset optionals keep the library's own defaults.
struct Options {
  std::string file;  // empty: the game's song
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
};

// Parses argv; on a usage error returns nullopt and sets error.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);
const char* usage();

}  // namespace trackplay::cli
