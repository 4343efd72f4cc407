#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "trackplay/core/SBPlayer.h"

namespace trackplay::pcmixer {

// An 8-bit sample whose points are the given values (each stands for value / 128), stored through
// the real delta decoding so that the guard point and loop cut are the mixer's own.
inline SBSample sample8(const std::vector<int>& values, int loopMode = 0, int loopStart = 0,
                        int loopLen = 0) {
  std::vector<uint8_t> deltas;
  int previous = 0;
  for (int v : values) {
    deltas.push_back(static_cast<uint8_t>(v - previous));
    previous = v;
  }
  ByteStream stream(deltas, Endian::Little);
  SBSample sample;
  sample.length = static_cast<int>(values.size());
  sample.loopMode = loopMode;
  sample.loopStart = loopStart;
  sample.loopLen = loopLen;
  sample.store(stream);
  return sample;
}

// A replayer that runs a script at every tick: the test programs the voices and can look at them
// as each tick begins.
class ScriptedPlayer : public SBPlayer {
 public:
  using Script = std::function<void(int tick)>;

  ScriptedPlayer() { version = 1; }
  using SBPlayer::initialize;
  using SBPlayer::setup;

  void fast() override { runScript(); }
  void accurate() override { runScript(); }

  Script script;

 private:
  void runScript() {
    if (script) script(ticks);
    ++ticks;
  }
  int ticks = 0;
};

struct Frame {
  float l;
  float r;
};

// One mixer with a scripted player, rendering through the fast or the accurate path.
class MixerRig {
 public:
  MixerRig(bool accuratePath, int voices, int samplesTick) : accurate(accuratePath) {
    mixer.setup(voices);
    mixer.initialize();
    mixer.samplesTick = samplesTick;
  }

  SBChannel& voice(int n) { return mixer.channels[static_cast<size_t>(n)]; }

  void program(int n, const SBUpdate& update) {
    if (accurate) {
      mixer.updateAccurate(voice(n), update);
    } else {
      mixer.updateFast(voice(n), update);
    }
  }

  // Unit gain on both sides without a ramp: the voice's output is its sample's points.
  void unitGain(int n) {
    SBChannel& v = voice(n);
    v.volume = 1;
    v.lpan = v.rpan = 1;
    v.lvol = v.rvol = 1;
  }

  // Starts a sample at unit gain: a trigger and a pitch, nothing that would ramp.
  void start(int n, const SBSample* sample, double step, int offset = 0) {
    unitGain(n);
    SBUpdate u;
    u.trigger = true;
    u.sample = sample;
    u.offset = offset;
    u.lpan = u.rpan = 1;
    u.updatePitch = true;
    u.step = step;
    program(n, u);
  }

  std::vector<Frame> render(int frames) {
    std::vector<Frame> out;
    AudioBlock block;
    while (static_cast<int>(out.size()) < frames) {
      block.clear();
      if (accurate) {
        mixer.accurate(block);
      } else {
        mixer.fast(block);
      }
      for (int i = 0; i < block.frames() && static_cast<int>(out.size()) < frames; ++i)
        out.push_back({block.data()[2 * i], block.data()[2 * i + 1]});
    }
    return out;
  }

  // Left values of the rendered frames in 8-bit steps (x 128), to compare with sample8 values.
  std::vector<double> lefts(int frames) {
    std::vector<double> values;
    for (const Frame& f : render(frames)) values.push_back(f.l * 128.0);
    return values;
  }

  bool accurate;
  ScriptedPlayer player;
  Soundblaster& mixer = *player.mixer;
};

}  // namespace trackplay::pcmixer
