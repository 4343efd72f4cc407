#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace trackplay {

// Helpers shared by both Delta Music replayers.

// One portamento step: from moves towards to by speed, never past it.
inline int approach(int from, int to, int speed) {
  if (from < to) return from + speed < to ? from + speed : to;
  return from - speed > to ? from - speed : to;
}

// trackplay: a Delta Music song never ends by itself, as each voice loops its own track list. One pass
// of the song lasts until every voice has played its list to the end at least once: it ends with the
// tick after which the last of them starts its list over, and the next pass is counted from there.
class ListPass {
 public:
  // A new playback; voices outside `playing` (bit v for voice v) have no list and are never waited for.
  void reset(unsigned playing) {
    voices = playing & ALL;
    done = ~voices & ALL;
  }

  // Voice v starts its list over with the next tick. True when that completes a pass of the song.
  bool startsOver(int v) {
    done |= 1u << v;
    if (done != ALL) return false;
    done = ~voices & ALL;
    return true;
  }

 private:
  static constexpr unsigned ALL = 15;
  unsigned voices = ALL;
  unsigned done = 0;
};

// trackplay: notes moved off the period table by transpose or arpeggio play its nearest end.
template <std::size_t N>
int periodAt(const std::array<int, N>& periods, int note) {
  return periods[static_cast<std::size_t>(std::clamp(note, 0, static_cast<int>(N) - 1))];
}

}  // namespace trackplay
