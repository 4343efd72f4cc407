#pragma once

#include <string>
#include <vector>

#include "trackplay/core/CorePlayer.h"

namespace trackplay::api {

// What a module holds beyond the fields every replayer shares: the names of its samples, instruments
// and subsongs, its pattern count, and which of the replayer's song slots hold a song. Read once, after
// loading, from the replayer of the module's format.
struct Catalogue {
  static Catalogue of(const CorePlayer& player);

  std::vector<std::string> samples;      // one per slot of the format's sample table
  std::vector<std::string> instruments;  // one per instrument slot
  int patterns = 0;
  // The replayer's playSong of each subsong, and the subsong's name where the format keeps one.
  std::vector<int> songSlots{0};
  std::vector<std::string> songNames{""};
};

// The ticks a row lasts as the song now stands (the XM replayer keeps its own count of them).
int speedOf(const CorePlayer& player);

}  // namespace trackplay::api
