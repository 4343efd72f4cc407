#pragma once

#include <cstdint>

namespace trackplay::api {

// Stereo separation and master gain for the PC formats, whose engine has neither: applied to each
// block as it comes from the engine, to its floats and to its 16-bit values alike. The Amiga formats'
// engine has both (the player's stereo and volume).
struct PcStage {
  double separation = 1;  // 0 mono ... 1 as mixed
  double gain = 1;        // 0 ... 1

  bool neutral() const { return separation == 1 && gain == 1; }
  // pcm: the block's 16-bit values, or null where it has none.
  void apply(float* floats, uint8_t* pcm, int frames) const;
};

}  // namespace trackplay::api
