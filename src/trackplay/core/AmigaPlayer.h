#pragma once

#include <memory>

#include "trackplay/core/Amiga.h"
#include "trackplay/core/CorePlayer.h"

namespace trackplay {

// Base of every Amiga replayer: binds to an Amiga mixer and gives the common settings their Amiga meaning.
class AmigaPlayer : public CorePlayer {
 public:
  explicit AmigaPlayer(std::shared_ptr<Amiga> mixer = nullptr);

  // Non-zero: NTSC clock and 60 ticks per second; zero: PAL and 50.
  void ntsc(int value) override;
  // Stereo separation 0 (mono) to 1 (hard left/right).
  void stereo(double value) override;
  // Master gain 0 to 1.
  void volume(double value) override;
  // Mutes or unmutes voice 0 to 3.
  void toggle(int channel) override;

  std::shared_ptr<Amiga> amiga;
  int standard = 0;

 protected:
  // The frames of a tick that the CIA timer times: `counts` periods of its clock (709 379 Hz on PAL,
  // 715 909 Hz on NTSC) under the current standard. The timer's period is no whole number of frames,
  // so the result keeps its fraction, and the mixer carries it from tick to tick.
  double timerTick(int counts) const;
};

}  // namespace trackplay
