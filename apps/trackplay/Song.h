#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Options.h"
#include "trackplay/FileLoader.h"

namespace trackplay::cli {

// What the user names a song by when no FILE is given.
inline constexpr const char* BUILT_IN_SONG = "(built-in song)";

// One module as the command handles it: its name, the loader that recognised it and the replayer.
struct Song {
  std::string name;
  FileLoader loader;
  std::shared_ptr<CorePlayer> player;
};

// Reads file (BUILT_IN_SONG: the game's song, where built in) and loads it; null and one line of
// reason (the system's, "empty file", the library's) when that fails.
std::unique_ptr<Song> loadSong(const std::string& file, std::string& error);

// Applies the command line's playback settings to the song's replayer and mixer. Returns a line for
// each setting that does not apply to this song; an empty error means the settings could be applied.
std::vector<std::string> applySettings(Song& song, const Options& options, std::string& error);

// The title as a line of text: control characters become blanks, blanks around it go.
std::string cleanTitle(const std::string& title);

// Frames the song renders, up to capFrames, found by running it silently (stops early on a signal).
struct SilentRun {
  long long frames = 0;
  bool ended = false;  // the song completed within the cap
};
SilentRun runSilently(CorePlayer& player, long long capFrames);

// The --info lines of a song (duration found by a silent run).
std::string describe(Song& song);

std::string formatTime(double ms);

// Songs that have not completed after this long are taken as never ending.
constexpr double LONGEST_SONG_MS = 60.0 * 60.0 * 1000.0;

inline long long framesOf(double ms) { return static_cast<long long>(ms * OUTPUT_RATE / 1000.0); }
inline double msOf(long long frames) { return static_cast<double>(frames) * 1000.0 / OUTPUT_RATE; }

}  // namespace trackplay::cli
