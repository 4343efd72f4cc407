#pragma once

#include <array>
#include <cstddef>

namespace trackplay {

// The vibrato and tremolo wave of the Amiga trackers and of FastTracker II: the positive half of a sine
// scaled to 255, 32 steps; the other half of the period is the same curve with the sign flipped.
inline constexpr std::array<int, 32> VIBRATO = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                                224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                                212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// Amplitude 0 to 255 of the wave chosen by the low two bits of wave (0 sine, 1 ramp, 2 and 3 square) at a
// position of 0 to 63 across one period; positions 32 and above are the negative half.
constexpr int vibratoWave(int position, int wave) {
  const int i = position & 31;
  switch (wave & 3) {
    case 0:
      return VIBRATO[static_cast<size_t>(i)];
    case 1:
      return position > 31 ? 255 - i * 8 : i * 8;
    default:
      return 255;
  }
}

}  // namespace trackplay
