#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "MixerRig.h"

namespace trackplay::pcmixer {
namespace {

const std::vector<int> RAMP = {10, 20, 30, 40, 50, 60};  // point i is 10 (i + 1)

void expectLefts(MixerRig& rig, const std::vector<double>& want, const char* what) {
  const std::vector<double> got = rig.lefts(static_cast<int>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << ", frame " << i;
}

// Positions, loops and the end of a sample, frame by frame, on the path that holds each point.
TEST(FastPath, WalksHoldsLoopsAndMirrorsPingPong) {
  struct Case {
    const char* name;
    std::vector<int> points;
    int loopMode, loopStart, loopLen;
    double step;
    std::vector<double> want;
  } cases[] = {
      {"half_step_repeats_each_point", RAMP, 0, 0, 0, 0.5, {10, 10, 20, 20, 30, 30, 40}},
      {"ends_without_loop", RAMP, 0, 0, 0, 2, {10, 30, 50, 0, 0}},
      {"forward_loop", RAMP, 1, 2, 4, 1, {10, 20, 30, 40, 50, 60, 30, 40, 50, 60, 30}},
      {"ping_pong_reads_the_mirror", RAMP, 2, 2, 4, 1, {10, 20, 30, 40, 50, 60, 60, 50, 40, 30, 30, 40, 50}},
      // Positions 0, 5, 10, 15 of a loop over points 2 ... 5 read points 0, 5, 2, 3.
      {"overshooting_forward_loop", RAMP, 1, 2, 4, 5, {10, 60, 30, 40}},
      // Passes of two points, every other one mirrored: positions 0, 3, 6, 9 read points 0, 0, 1, 1.
      {"overshooting_ping_pong", {10, 20}, 2, 0, 2, 3, {10, 10, 20, 20}},
  };
  for (const Case& c : cases) {
    MixerRig rig(false, 1, 100000);
    const SBSample sample = sample8(c.points, c.loopMode, c.loopStart, c.loopLen);
    rig.start(0, &sample, c.step);
    expectLefts(rig, c.want, c.name);
  }
}

// The holding path keeps the output of the point it fetched: a volume change sounds from the next point
// on, not while the position still stands on the held one.
TEST(FastPath, AVolumeChangeSoundsFromTheNextPoint) {
  MixerRig rig(false, 1, 2);
  const SBSample sample = sample8(RAMP);
  rig.start(0, &sample, 0.25);
  rig.player.script = [&](int tick) {
    if (tick != 1) return;  // from frame 2, where the position stands at 0.5
    SBUpdate u;
    u.updateVolume = true;
    u.gain = 0.5;
    u.lpan = u.rpan = 1;
    rig.program(0, u);
  };
  expectLefts(rig, {10, 10, 10, 10, 10, 10, 10, 10, 15, 15}, "held point, then half volume");
}

// The interpolating path: the value between two points, the loop boundary, and the ping-pong turns
// (going back, the turn at the loop start steps fraction back by one point).
TEST(AccuratePath, InterpolatesLoopsAndTurnsPingPong) {
  struct Case {
    const char* name;
    int loopMode, loopStart, loopLen;
    double step;
    std::vector<double> want;
  } cases[] = {
      {"quarter_steps", 0, 0, 0, 0.25, {10, 12.5, 15, 17.5, 20, 22.5}},
      {"ends_into_the_silent_guard", 0, 0, 0, 1.5, {10, 25, 40, 55, 0, 0}},
      {"forward_loop_reads_loop_start_after_the_end",
       1,
       2,
       4,
       0.5,
       {10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 45}},
      {"ping_pong", 2, 2, 4, 1, {10, 20, 30, 40, 50, 60, 60, 50, 40, 20, 30, 40, 50, 60, 60, 50}},
  };
  for (const Case& c : cases) {
    MixerRig rig(true, 1, 100000);
    const SBSample sample = sample8(RAMP, c.loopMode, c.loopStart, c.loopLen);
    rig.start(0, &sample, c.step);
    expectLefts(rig, c.want, c.name);
  }
}

// A step of 2.5 carries the position 2.3 points past a forward loop's end: the next frame is
// interpolated at loopStart with fraction 2.3 unchanged, the one after stands at loopStart + 4, 0.8.
TEST(AccuratePath, CarriesTheExcessOverTheLoopEndIntoFraction) {
  std::vector<int> points(300);
  for (int i = 0; i < 300; ++i) points[static_cast<size_t>(i)] = i % 2 ? 40 : 10;  // 10, 40, 10, 40 ...
  const SBSample sample = sample8(points, SBSample::LOOP_FORWARD, 100, 200);
  MixerRig rig(true, 1, 1);  // one frame per tick: the script sees the voice before every frame
  struct State {
    int pointer;
    double fraction;
  };
  std::vector<State> seen;
  rig.player.script = [&](int) { seen.push_back({rig.voice(0).pointer, rig.voice(0).fraction}); };
  rig.start(0, &sample, 2.5, 299);
  rig.voice(0).fraction = 0.8;  // stands at 299.8: the next step reaches 302.3
  const std::vector<double> out = rig.lefts(3);

  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[1].pointer, 100);
  EXPECT_NEAR(seen[1].fraction, 2.3, 1e-9);
  EXPECT_NEAR(out[1], 10 + (40 - 10) * 2.3, 1e-3);
  EXPECT_EQ(seen[2].pointer, 104);
  EXPECT_NEAR(seen[2].fraction, 0.8, 1e-9);
}

// The widest swing a 16-bit sample has, -32768 to 32767 and back, interpolated in both directions at
// a step whose fractions never repeat: every frame of the fixed-point runs is the floating-point
// interpolation of the same position (no overflow, no lost precision).
TEST(AccuratePath, SixteenBitFullSwingInterpolatesExactly) {
  const std::vector<int> points = {-32768, 32767, -32768, 32767, 0, 32767, -32768, -1};
  ByteStream stream({}, Endian::Little);
  int previous = 0;
  for (int v : points) {
    stream.writeShort(v - previous);
    previous = v;
  }
  stream.position(0);
  for (const int loopMode : {SBSample::LOOP_FORWARD, SBSample::LOOP_PING_PONG}) {
    SBSample sample;
    sample.bits = 16;
    sample.length = static_cast<int>(points.size());
    sample.loopMode = loopMode;
    sample.loopStart = 0;
    sample.loopLen = sample.length;
    stream.position(0);
    sample.store(stream);
    MixerRig rig(true, 1, 100000);
    const double step = 0.3;
    rig.start(0, &sample, step);
    const std::vector<Frame> out = rig.render(400);
    const int n = sample.length;
    for (int i = 0; i < 400; ++i) {
      // Forward passes run 0 ... n, a ping-pong pass back runs from n - 1 down to 0.
      const double travelled = i * step;
      const int pass = static_cast<int>(travelled / n);
      const double within = travelled - pass * n;
      const bool back = loopMode == SBSample::LOOP_PING_PONG && pass % 2 == 1;
      const int here = back ? n - 1 - static_cast<int>(within) : static_cast<int>(within);
      // Beyond the last point a forward loop reads the loop start, a ping-pong loop the last point again.
      const int ahead = loopMode == SBSample::LOOP_PING_PONG ? std::min(here + 1, n - 1) : (here + 1) % n;
      const int next = back ? std::max(here - 1, 0) : ahead;
      const double fraction = within - static_cast<int>(within);
      const double want =
          sample.point(static_cast<size_t>(here)) +
          (sample.point(static_cast<size_t>(next)) - sample.point(static_cast<size_t>(here))) * fraction;
      EXPECT_NEAR(out[static_cast<size_t>(i)].l, want, 1e-6) << loopMode << ", frame " << i;
    }
  }
}

// Very short loops at high pitch, and a one-point ping-pong loop at the start of the data: every value
// is one the sample can give (reads outside the data would show as garbage here and under ASan).
TEST(BothPaths, ShortLoopsAtAnyPitchStayInsideTheData) {
  const double steps[] = {0.3, 1, 2.5, 7.75, 301.2, 1e12};
  struct Loop {
    int mode, start, len;
  } loops[] = {{1, 0, 1}, {1, 3, 1}, {1, 4, 2}, {2, 0, 1}, {2, 5, 1}, {2, 0, 2}, {2, 3, 3}};
  for (bool accurate : {false, true}) {
    for (const Loop& loop : loops) {
      for (double step : steps) {
        MixerRig rig(accurate, 1, 441);
        const SBSample sample = sample8(RAMP, loop.mode, loop.start, loop.len);
        rig.start(0, &sample, step);
        // At a low gain the output clamp cannot hide runaway values.
        rig.voice(0).lvol = 1 / 64.0;
        for (double quiet : rig.lefts(3000)) {
          const double v = quiet * 64;
          ASSERT_TRUE(std::isfinite(v));
          // Interpolation may extrapolate by the carried fraction (at most about a step, folded to
          // within a loop); holding reads only points.
          if (accurate) {
            ASSERT_LE(std::abs(v), 128.0);
          } else {
            ASSERT_TRUE(std::count(RAMP.begin(), RAMP.end(), static_cast<int>(std::lround(v)))) << v;
          }
        }
        EXPECT_TRUE(rig.voice(0).enabled) << "a looped voice keeps playing";
      }
    }
  }
}

// Random retriggers, offsets, pitches, gains, pannings and mutes on tiny samples of every loop kind,
// with ticks of a few frames so that crossfades and ramps overlap boundaries. Under ASan this shows any
// read outside the data; everywhere it shows that the output stays finite and clamped.
TEST(BothPaths, RandomProgrammingStaysInsideTheData) {
  std::mt19937 random(1234);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<SBSample> samples;
  for (int length = 1; length <= 6; ++length) {
    std::vector<int> points;
    for (int i = 0; i < length; ++i) points.push_back(pick(-128, 127));
    for (int loopStart = 0; loopStart < length; ++loopStart) {
      for (int mode : {0, 1, 2})
        samples.push_back(sample8(points, mode, loopStart, mode ? length - loopStart : 0));
    }
  }
  samples.emplace_back();  // no data
  const double steps[] = {0, 0.01, 0.5, 1, 1.7, 3.99, 9.5, 1e9, -2};

  for (bool accurate : {false, true}) {
    MixerRig rig(accurate, 4, 7);
    rig.player.script = [&](int) {
      rig.mixer.samplesTick = pick(1, 40);
      for (int n = 0; n < 4; ++n) {
        SBUpdate u;
        u.trigger = pick(0, 3) == 0;
        u.sample = &samples[static_cast<size_t>(pick(0, static_cast<int>(samples.size()) - 1))];
        u.offset = pick(-2, 8);
        u.updateVolume = pick(0, 1);
        u.gain = pick(0, 64) / 64.0;
        u.shortRamp = pick(0, 1);
        u.updatePanning = pick(0, 1);
        u.panning = pick(0, 255);
        u.lpan = (255 - u.panning) / 255.0;
        u.rpan = u.panning / 255.0;
        u.updatePitch = pick(0, 1);
        u.step = steps[pick(0, 8)];
        rig.program(n, u);
        if (pick(0, 9) == 0) rig.player.toggle(n);
      }
    };
    for (const Frame& f : rig.render(200000)) {
      ASSERT_TRUE(std::isfinite(f.l) && std::isfinite(f.r));
      ASSERT_LE(std::abs(f.l), 1.0f);
      ASSERT_LE(std::abs(f.r), 1.0f);
    }
  }
}

// A start offset at or beyond the end neither reads past the data nor keeps an unlooped voice going.
TEST(BothPaths, StartBeyondTheEndStopsAnUnloopedVoice) {
  for (bool accurate : {false, true}) {
    MixerRig rig(accurate, 1, 441);
    const SBSample sample = sample8(RAMP);
    rig.start(0, &sample, 1, 1000);
    const std::vector<double> out = rig.lefts(10);
    EXPECT_FALSE(rig.voice(0).enabled) << accurate;
    for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << accurate;
  }
}

TEST(BothPaths, SampleWithoutDataStaysSilentAndDisabled) {
  for (bool accurate : {false, true}) {
    MixerRig rig(accurate, 1, 441);
    const SBSample empty;
    rig.start(0, &empty, 1);
    EXPECT_FALSE(rig.voice(0).enabled);
    for (double v : rig.lefts(100)) EXPECT_EQ(v, 0);
  }
}

// Muting silences a voice on both paths while its position runs on; unmuting resumes further on.
TEST(BothPaths, MutedVoiceKeepsMoving) {
  std::vector<int> points(100);
  for (int i = 0; i < 100; ++i) points[static_cast<size_t>(i)] = i;
  const SBSample sample = sample8(points);
  for (bool accurate : {false, true}) {
    MixerRig rig(accurate, 1, 10);
    rig.start(0, &sample, 1);
    rig.voice(0).mute = 1;
    rig.player.script = [&](int tick) {
      if (tick == 2) rig.player.toggle(0);  // unmuted from frame 20 on
    };
    const std::vector<double> out = rig.lefts(30);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], 0) << accurate << " frame " << i;
    for (int i = 20; i < 30; ++i)
      EXPECT_NEAR(out[static_cast<size_t>(i)], i, 1e-4) << accurate << " frame " << i;
  }
}

// A voice that is silent for a while (muted, or at gain 0) comes back exactly where a voice heard
// all along stands, at a pitch that leaves fractions and through the turns of a ping-pong loop.
TEST(BothPaths, SilentVoiceComesBackWhereAnAudibleOneStands) {
  std::vector<int> points(40);
  for (int i = 0; i < 40; ++i) points[static_cast<size_t>(i)] = (i * 37) % 200 - 100;
  const SBSample sample = sample8(points, SBSample::LOOP_PING_PONG, 10, 30);
  for (bool accurate : {false, true}) {
    for (bool byMute : {true, false}) {
      MixerRig heard(accurate, 1, 10);
      heard.start(0, &sample, 0.7371);
      MixerRig silenced(accurate, 1, 10);
      silenced.start(0, &sample, 0.7371);
      if (byMute) {
        silenced.voice(0).mute = 1;
      } else {
        silenced.voice(0).lvol = silenced.voice(0).rvol = 0;
      }
      silenced.player.script = [&](int tick) {
        if (tick != 50) return;  // audible again from frame 500 on
        if (byMute) {
          silenced.player.toggle(0);
        } else {
          silenced.unitGain(0);
        }
      };
      const std::vector<double> expected = heard.lefts(800);
      const std::vector<double> out = silenced.lefts(800);
      for (int i = 0; i < 500; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], 0) << accurate << byMute << i;
      for (int i = 500; i < 800; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]) << accurate << byMute << i;
    }
  }
}

// Many loud voices add up far beyond full scale; every output value is clamped into -1 ... 1.
TEST(BothPaths, ClampsTheSumOfManyVoices) {
  const SBSample loud = sample8({120, -120}, SBSample::LOOP_FORWARD, 0, 2);
  for (bool accurate : {false, true}) {
    MixerRig rig(accurate, 64, 882);
    for (int n = 0; n < 64; ++n) rig.start(n, &loud, 1);
    const std::vector<Frame> out = rig.render(4000);
    for (const Frame& f : out) {
      ASSERT_LE(std::abs(f.l), 1.0f);
      ASSERT_LE(std::abs(f.r), 1.0f);
    }
    EXPECT_EQ(out[0].l, 1.0f) << accurate;
    EXPECT_EQ(out[1].r, -1.0f) << accurate;
  }
}

}  // namespace
}  // namespace trackplay::pcmixer
