#include <gtest/gtest.h>

#include <vector>

#include "MixerRig.h"

namespace trackplay::pcmixer {
namespace {

constexpr int TICK = 1000;
constexpr double A = 64 / 128.0;   // the first sample's constant point
constexpr double B = -32 / 128.0;  // the second sample's

SBSample constant(int value, int points, bool looped) {
  return sample8(std::vector<int>(static_cast<size_t>(points), value), looped ? SBSample::LOOP_FORWARD : 0, 0,
                 looped ? points : 0);
}

// Left gain 1, right gain 0.5, no volume or panning change requested.
SBUpdate trigger(const SBSample* sample) {
  SBUpdate u;
  u.trigger = true;
  u.sample = sample;
  u.lpan = 1;
  u.rpan = 0.5;
  u.updatePitch = true;
  u.step = 1;
  return u;
}

void presetGains(MixerRig& rig) {
  SBChannel& v = rig.voice(0);
  v.volume = 1;
  v.lpan = 1;
  v.rpan = 0.5;
  v.lvol = 1;
  v.rvol = 0.5;
}

// A retrigger fades the old sample out and the new one in over exactly 220 frames; after a sample that
// has ended only the new one fades in; the first trigger after initialize does not fade at all.
TEST(Crossfade, LastsExactly220FramesAndOnlyWhenTheVoiceHeldASample) {
  const SBSample looped = constant(64, 50, true);
  const SBSample ended = constant(64, 50, false);
  const SBSample next = constant(-32, 50, true);
  struct Case {
    const char* name;
    const SBSample* before;  // triggered on tick 0, none: the tick-1 trigger is the voice's first
    double fadeOut;          // weight of A in the crossfade
    double fadeIn;           // 1 when the new sample fades in, 0 when it starts at full gain
  } cases[] = {
      {"retrigger_while_playing", &looped, 1, 1},
      {"retrigger_after_the_end", &ended, 0, 1},
      {"first_trigger", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    MixerRig rig(true, 1, TICK);
    presetGains(rig);
    rig.player.script = [&](int tick) {
      if (tick == 0 && c.before) rig.program(0, trigger(c.before));
      if (tick == 1) rig.program(0, trigger(&next));
    };
    const std::vector<Frame> out = rig.render(2 * TICK + 10);
    for (int k = 0; k <= 221; ++k) {
      const double t = k < 220 ? k / 220.0 : 1;
      const double in = c.fadeIn ? t : 1;
      const double left = B * in + A * c.fadeOut * (1 - t);
      const Frame& f = out[static_cast<size_t>(TICK + k)];
      ASSERT_NEAR(f.l, left, 1e-6) << c.name << ", frame " << k;
      ASSERT_NEAR(f.r, left * 0.5, 1e-6) << c.name << ", frame " << k;
    }
    EXPECT_EQ(rig.voice(0).mixCounter, 0) << c.name;
  }
}

// During a crossfade a volume change takes effect at once (the fade-in aims at it) and starts no ramp.
TEST(Crossfade, VolumeChangeDuringItIsNotRamped) {
  const SBSample first = constant(64, 50, true);
  const SBSample next = constant(-32, 50, true);
  MixerRig rig(true, 1, TICK);
  presetGains(rig);
  rig.player.script = [&](int tick) {
    if (tick == 0) rig.program(0, trigger(&first));
    if (tick == 1) {
      SBUpdate u = trigger(&next);
      u.updateVolume = true;
      u.gain = 0.5;
      rig.program(0, u);
      EXPECT_EQ(rig.voice(0).volCounter, 0);
    }
  };
  const std::vector<Frame> out = rig.render(2 * TICK);
  for (int k : {0, 1, 110, 219, 220, 500, 999}) {
    const double t = k < 220 ? k / 220.0 : 1;
    EXPECT_NEAR(out[static_cast<size_t>(TICK + k)].l, B * 0.5 * t + A * (1 - t), 1e-6) << k;
  }
}

// Volume ramps last 220 frames (short changes) or a tick; panning ramps a tick. Afterwards the gains
// stand at their targets.
TEST(Ramps, LastTheirLengthAndEndOnTarget) {
  struct Case {
    const char* name;
    bool volume, shortRamp, panning;
    int frames;
    double target;  // left gain at the end
  } cases[] = {
      {"short_volume", true, true, false, 220, 0.25},
      {"volume", true, false, false, TICK, 0.25},
      {"panning", false, false, true, TICK, 0.2},
  };
  const SBSample sample = constant(64, 50, true);
  for (const Case& c : cases) {
    MixerRig rig(true, 1, TICK);
    presetGains(rig);
    rig.player.script = [&](int tick) {
      if (tick == 0) rig.program(0, trigger(&sample));
      if (tick != 1) return;
      SBUpdate u;
      u.panning = c.panning ? 200 : 128;
      u.lpan = c.panning ? 0.2 : 1;
      u.rpan = 0.5;
      u.updateVolume = c.volume;
      u.gain = 0.25;
      u.shortRamp = c.shortRamp;
      u.updatePanning = c.panning;
      rig.program(0, u);
    };
    const std::vector<Frame> out = rig.render(3 * TICK);
    for (int k : {0, 1, c.frames / 2, c.frames - 1, c.frames, c.frames + 1}) {
      const double t = k < c.frames ? static_cast<double>(k) / c.frames : 1;
      EXPECT_NEAR(out[static_cast<size_t>(TICK + k)].l, A * (1 + (c.target - 1) * t), 1e-6)
          << c.name << " " << k;
    }
    EXPECT_EQ(rig.voice(0).volCounter, 0) << c.name;
    EXPECT_EQ(rig.voice(0).panCounter, 0) << c.name;
    EXPECT_NEAR(rig.voice(0).lvol, c.target, 1e-9) << c.name;
  }
}

// A volume and a panning change in the same tick: the volume ramps towards the new pan gain, the pan
// gain itself jumps, and no panning ramp follows.
TEST(Ramps, VolumeRampHoldsBackThePanningRamp) {
  const SBSample sample = constant(64, 50, true);
  MixerRig rig(true, 1, TICK);
  presetGains(rig);
  rig.program(0, trigger(&sample));
  SBUpdate u;
  u.updateVolume = true;
  u.gain = 0.5;
  u.updatePanning = true;
  u.panning = 40;
  u.lpan = 0.8;
  u.rpan = 0.3;
  rig.program(0, u);
  const SBChannel& v = rig.voice(0);
  EXPECT_EQ(v.volCounter, TICK);
  EXPECT_EQ(v.panCounter, 0);
  EXPECT_EQ(v.lpan, 0.8);
  EXPECT_NEAR(v.lvolDelta, (0.5 * 0.8 - 1) / TICK, 1e-12);
  EXPECT_NEAR(v.rvolDelta, (0.5 * 0.3 - 0.5) / TICK, 1e-12);
}

// A voice that is not playing takes no gain or pitch changes and drops running ramps.
TEST(Ramps, StoppedVoiceTakesNoUpdates) {
  MixerRig rig(true, 1, TICK);
  SBChannel& v = rig.voice(0);
  v.volCounter = 5;
  v.panCounter = 7;
  SBUpdate u;
  u.updateVolume = true;
  u.gain = 0.5;
  u.updatePitch = true;
  u.step = 2;
  rig.program(0, u);
  EXPECT_EQ(v.volCounter, 0);
  EXPECT_EQ(v.panCounter, 0);
  EXPECT_EQ(v.volume, 0);
  EXPECT_EQ(v.speed, 0);
}

}  // namespace
}  // namespace trackplay::pcmixer
