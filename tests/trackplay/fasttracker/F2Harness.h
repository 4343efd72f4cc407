#pragma once

// Loads a module built in code and steps it tick by tick the way the mixer does (process, then the
// hook of the path in use) without mixing frames, so that voice and mixer-voice state can be read
// between ticks.

#include <gtest/gtest.h>

#include <memory>

#include "XmBuilder.h"
#include "trackplay/fasttracker/F2Player.h"

namespace trackplay::test {

class SteppedPlayer : public F2Player {
 public:
  SteppedPlayer() : F2Player(std::make_shared<Soundblaster>()) {}

  int load(const XmModule& module) {
    ByteStream stream = module.stream();
    return load(stream);
  }

  int load(ByteStream& stream) {
    const int found = F2Player::load(stream);
    if (found) initialize();
    return found;
  }

  void run(int ticks, bool interpolating = true) {
    for (int i = 0; i < ticks; ++i) {
      process();
      if (interpolating)
        accurate();
      else
        fast();
    }
  }

  F2Voice& voice(int index = 0) { return voices[static_cast<size_t>(index)]; }
  SBChannel& channel(int index = 0) { return mixer->channels[static_cast<size_t>(index)]; }
  int ticksPerRow() const { return timer; }
  int globalVolume() const { return master; }
};

}  // namespace trackplay::test

namespace trackplay::test {

struct Rendered {
  long long frames = 0;
  bool ended = false;  // the song completed before the limit
  std::vector<float> samples;
};

// Plays a loaded player to its end (or to maxFrames) on an offline output.
inline Rendered render(CorePlayer& player, long long maxFrames, bool keep = false) {
  Rendered result;
  auto output = std::make_shared<OfflineOutput>();
  player.play(output);
  while (output->isRunning() && output->framesRendered() < maxFrames) {
    const AudioBlock& block = output->pull();
    if (keep) result.samples.insert(result.samples.end(), block.data(), block.data() + 2 * block.frames());
  }
  result.frames = output->framesRendered();
  result.ended = !output->isRunning();
  if (!result.ended) player.stop();
  return result;
}

}  // namespace trackplay::test
