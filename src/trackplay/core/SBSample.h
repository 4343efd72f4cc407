#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trackplay/core/ByteStream.h"

namespace trackplay {

// One sample of the PC mixer: its points decoded once, so that the mixing loops never decode or
// bound-check. They are kept as the tracker's own integers (8- or 16-bit values, in 16 bits), which
// the mixer interpolates in integer arithmetic; a point's value in -1 ... 1 is the integer times unit.
// Replayers extend it with their own fields (the XM replayer's F2Sample).
//
// After store() these hold while a voice plays the sample (the mixer relies on them):
//   data is empty (silent, cannot be played), or has length + 1 points with length >= 1, the last one
//   being the guard point; a looped sample has loopStart >= 0, loopLen >= 1 and
//   loopStart + loopLen == length.
struct SBSample {
  static constexpr int LOOP_OFF = 0;
  static constexpr int LOOP_FORWARD = 1;
  static constexpr int LOOP_PING_PONG = 2;
  static constexpr double UNIT_8 = 0.0078125;
  static constexpr double UNIT_16 = 0.00003051758;

  // Reads the delta-coded points from the stream's position. Set bits, length, loopMode, loopStart and
  // loopLen (in points) first; afterwards the stream stands after the points read (callers reposition
  // it after the sample's data themselves). Never reads past the end: data that run out are kept as
  // far as they go and the sample is cut there.
  void store(ByteStream& stream);

  bool looped() const { return loopMode != LOOP_OFF && loopLen > 0; }
  bool pingPong() const { return loopMode == LOOP_PING_PONG && loopLen > 0; }
  // The value of point i in -1 ... 1.
  double point(size_t i) const { return data[i] * unit; }

  std::string name;
  int bits = 8;
  int volume = 0;
  int length = 0;
  std::vector<int16_t> data;
  double unit = UNIT_8;  // the value of 1 in data: UNIT_8, or UNIT_16 for 16-bit samples
  int loopMode = LOOP_OFF;
  int loopStart = 0;
  int loopLen = 0;
};

}  // namespace trackplay
