#pragma once

namespace trackplay {

// One stereo frame of a mixer's mixing buffer. The buffer is a contiguous array, so a frame's
// successor is simply the frame at the next index.
struct Sample {
  double l = 0;
  double r = 0;
};

}  // namespace trackplay
