#pragma once

#include <memory>
#include <vector>

#include "trackplay/core/CorePlayer.h"
#include "trackplay/core/Soundblaster.h"

namespace trackplay {

// Base of the PC replayers: binds a Soundblaster mixer, reads little-endian modules and plays through
// the interpolating path unless quality is cleared.
class SBPlayer : public CorePlayer {
 public:
  // Binds the given mixer, or a new one when none is given.
  explicit SBPlayer(std::shared_ptr<Soundblaster> mixer = nullptr);

  // Mutes or unmutes a voice of the mixer; numbers outside the voices are ignored.
  void toggle(int channel) override;

  std::shared_ptr<Soundblaster> mixer;
  int length = 0;          // song length in order positions
  int restart = 0;         // order position at which the song starts again
  std::vector<int> track;  // pattern number per order position

 protected:
  // Creates one mixer voice per song channel; call it (or chain to it) after a successful load.
  void setup() override;
  void initialize() override;

  int timer = 0;   // ticks per row in force
  int master = 0;  // global volume 0 ... 64
};

}  // namespace trackplay
