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

// trackplay: notes moved off the period table by transpose or arpeggio play its nearest end.
template <std::size_t N>
int periodAt(const std::array<int, N>& periods, int note) {
  return periods[static_cast<std::size_t>(std::clamp(note, 0, static_cast<int>(N) - 1))];
}

}  // namespace trackplay
