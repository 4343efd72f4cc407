#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Options.h"
#include "trackplay/FileLoader.h"

namespace trackplay::cli {

// Songs that have not completed after this long are taken as never ending.
constexpr double LONGEST_SONG_MS = 60.0 * 60.0 * 1000.0;

// Applies the command line's playback settings to a loaded player and its mixer.
void applySettings(CorePlayer& player, const Options& options);

// Time until the song completes, found by running it silently; nullopt if it runs longer than limitMs.
std::optional<double> songDuration(CorePlayer& player, double limitMs);

// Renders to a WAV file through the player's capture; returns false (and leaves no file) on failure.
bool renderToWav(CorePlayer& player, const Options& options, std::string& error);

// Plays in real time with a status line; returns the process exit status.
int playRealtime(CorePlayer& player, const std::string& format, const Options& options);

std::string formatTime(double ms);

}  // namespace trackplay::cli
