#pragma once

#include <vector>

#include "trackplay/core/CoreMixer.h"
#include "trackplay/core/SBChannel.h"

namespace trackplay {

// The PC mixer: any number of voices playing float samples. fast holds each point (no interpolation);
// accurate interpolates linearly, crossfades a retriggered voice over CROSSFADE_FRAMES and ramps volume
// and panning changes so that they do not click.
class Soundblaster : public CoreMixer {
 public:
  // At OUTPUT_RATE; other rates take as long.
  static constexpr int CROSSFADE_FRAMES = 220;
  static constexpr int SHORT_RAMP_FRAMES = 220;
  // Steps beyond this many points per frame are taken as this: far above any pitch a module can ask
  // for, and it keeps positions from overflowing.
  static constexpr double MAX_STEP = 65536.0;

  // Replaces the voices with count new ones, linked in order through next. Pointers to the previous
  // voices become invalid.
  void setup(int count);
  void initialize() override;

  void fast(AudioBlock& block) override;
  void accurate(AudioBlock& block) override;
  bool hasAccuratePath() const override { return true; }

  // Program a voice for the coming tick; the replayer's fast() / accurate() hooks call the one that
  // matches the path in use.
  void updateFast(SBChannel& voice, const SBUpdate& update) const;
  void updateAccurate(SBChannel& voice, const SBUpdate& update) const;

  std::vector<SBChannel> channels;

 protected:
  // The crossfade and the short ramp take as long at every rate; the voices' steps follow the change.
  void retune(double stepScale) override;
  long long skipFast(long long frames) override;
  long long skipAccurate(long long frames) override;

 private:
  // A tick of each path: the player's process, then its hook that programs the voices.
  void tickFast();
  void tickAccurate();
  void mixFast(int pos, int count);
  void mixAccurate(int pos, int count);
  // Move every voice on by count frames without mixing, as mixFast / mixAccurate would.
  void advanceFast(int count);
  void advanceAccurate(int count);
  SBChannel* firstVoice() { return channels.empty() ? nullptr : channels.data(); }

  int crossfadeFrames = CROSSFADE_FRAMES;
  int shortRampFrames = SHORT_RAMP_FRAMES;
};

}  // namespace trackplay
