#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Options.h"
#include "trackplay/Module.h"

namespace trackplay::cli {

// What the user names a song by when no FILE is given.
inline constexpr const char* BUILT_IN_SONG = "(built-in song)";

// One module as the command handles it: its name and the module.
struct Song {
  std::string name;
  Module module;
};

// Reads file (BUILT_IN_SONG: the game's song, where built in) and opens it; null and one line of
// reason (the system's, "empty file", the library's) when that fails.
std::unique_ptr<Song> loadSong(const std::string& file, std::string& error);

// Applies the command line's playback settings to the song, and moves to --start. Returns a line for
// each setting that does not apply to this song; an empty error means the settings could be applied.
std::vector<std::string> applySettings(Song& song, const Options& options, std::string& error);

// The title as a line of text: control characters become blanks, blanks around it go.
std::string cleanTitle(const std::string& title);

// How long the song plays on from where it stands, up to capSeconds: the seconds, and whether it ends
// within them. The song is left where it stood.
struct PlayLength {
  double seconds = 0;
  bool ended = false;
};
PlayLength playLength(Module& module, double capSeconds);

// The --info lines of a song, and with --json its one JSON object (a line).
std::string describe(Song& song);
std::string describeJson(Song& song);
// The JSON object of a FILE that could not be read or opened.
std::string failureJson(const std::string& file, const std::string& error);

std::string formatTime(double ms);
// Milliseconds of a time in seconds found as frames at the rate, taken from the whole frames (so that
// a length shows the same at every path to it).
double msOf(double seconds, int rate);

// Songs that have not completed after this long are taken as never ending.
constexpr double LONGEST_SONG_MS = Module::LONGEST_PASS_SECONDS * 1000.0;

}  // namespace trackplay::cli
