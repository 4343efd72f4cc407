// The particle emitter's rules, frame by frame on a stage without a window, with a seeded random source.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "classes/ParticleEmitter.h"
#include "platform/app/Random.h"
#include "platform/art/ArtLibrary.h"
#include "platform/clip/Stage.h"

namespace camerino {
namespace {

using trackplay::platform::ArtLibrary;
using trackplay::platform::Clip;
using trackplay::platform::Point;
using trackplay::platform::Random;
using trackplay::platform::Stage;

// The three clips the emitter is made of; the particle's looks are three frames of obj1 and obj2. The
// hover area needs a drawing to be hit, so it uses the game's.
constexpr const char* ART = R"({"symbols": {
  "empty": {},
  "circle": {"children": [{"drawing": "sparkle/circle.svg", "x": -50, "y": -50}]},
  "look": {"frames": 3},
  "flare": {"children": [{"symbol": "look", "name": "obj1"}, {"symbol": "look", "name": "obj2"}]}
}})";

class ParticleEmitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto loaded = ArtLibrary::parse(ART, std::string(TRACKPLAY_SOURCE_DIR) + "/art/camerino");
    ASSERT_TRUE(loaded.library) << loaded.error;
    art = loaded.library;
  }

  ParticleEmitter& make(const EmitterSettings& settings, Point at = {480, 320}) {
    emitter = std::make_shared<ParticleEmitter>(*art, random);
    emitter->settings = settings;
    emitter->x = at.x;
    emitter->y = at.y;
    stage.addChild(emitter);
    return *emitter;
  }

  // Runs frames and records how many particles each one spawned.
  std::vector<unsigned> run(int frames) {
    std::vector<unsigned> spawnedPerFrame;
    for (int f = 0; f < frames; ++f) {
      const unsigned before = emitter->spawned();
      stage.tick();
      spawnedPerFrame.push_back(emitter->spawned() - before);
    }
    return spawnedPerFrame;
  }

  static unsigned total(const std::vector<unsigned>& perFrame) {
    unsigned sum = 0;
    for (unsigned n : perFrame) sum += n;
    return sum;
  }

  // Fixed ranges, so a particle's path follows from the settings alone.
  static EmitterSettings steady(int delay, int dur) {
    EmitterSettings s;
    s.mindelay = s.maxdelay = delay;
    s.mindur = s.maxdur = dur;
    s.minXpos = s.maxXpos = 0;
    s.minYpos = s.maxYpos = 0;
    s.minYmove = s.maxYmove = 40;
    s.minscale = s.maxscale = 1;
    return s;
  }

  Stage stage;
  Random random{20261223};
  std::shared_ptr<const ArtLibrary> art;
  std::shared_ptr<ParticleEmitter> emitter;
};

TEST_F(ParticleEmitterTest, WithTheDefaultsOneParticleAFrameRisesShrinksAndFades) {
  make({});
  EXPECT_EQ(run(60), std::vector<unsigned>(60, 1)) << "one particle every frame from the first";
  EXPECT_EQ(emitter->layer()->numChildren(), static_cast<int>(emitter->particles().size()));
  EXPECT_FALSE(emitter->layer()->mouseEnabled);

  std::set<int> durations;
  for (const auto& [seqnr, p] : emitter->particles()) {
    EXPECT_GE(p.dur, 16);
    EXPECT_LE(p.dur, 48);
    EXPECT_GE(p.Ymove, 15);
    EXPECT_LT(p.Ymove, 75);
    EXPECT_GE(p.doscale, 0.75);
    EXPECT_LT(p.doscale, 1.25);
    EXPECT_EQ(*p.clip->child("obj1")->tint, 0x00FFFFu) << "obj1 takes the one default colour";
    EXPECT_FALSE(p.clip->child("obj2")->tint) << "obj2 keeps its own colours";
    EXPECT_FALSE(p.clip->child("obj1")->isPlaying()) << "the look is stopped";
    EXPECT_FALSE(p.clip->mouseEnabled);
    durations.insert(p.dur);
  }
  EXPECT_GT(durations.size(), 5u) << "durations are drawn per particle";

  // Follow the newest particle to its last frame: the full rise, a quarter of its scale, half opacity.
  const unsigned newest = emitter->particles().rbegin()->first;
  const ParticleEmitter::Particle p = emitter->particles().at(newest);
  run(p.dur - 1);
  const ParticleEmitter::Particle& last = emitter->particles().at(newest);
  EXPECT_EQ(last.i, p.dur);
  EXPECT_NEAR(last.clip->y, -last.Ypos - last.Ymove, 1e-9);
  EXPECT_NEAR(last.clip->scaleX, 0.25 * last.doscale, 1e-9);
  EXPECT_NEAR(last.clip->alpha, 0.5, 1e-9);
  run(1);
  EXPECT_EQ(emitter->particles().count(newest), 0u);
}

// A particle spawned in frame 1 rests for its delay (the spawn frame counts), moves for its duration
// and is gone delay + dur frames after the spawn frame.
TEST_F(ParticleEmitterTest, ParticlesRestForTheirDelayMoveForTheirDurationAndAreRemovedAfterBoth) {
  struct Case {
    int delay, dur;
  };
  for (const Case c : {Case{5, 20}, Case{0, 20}, Case{3, 1}, Case{0, 1}}) {
    SCOPED_TRACE("delay " + std::to_string(c.delay) + ", dur " + std::to_string(c.dur));
    EmitterSettings s = steady(c.delay, c.dur);
    s.totalduration = 2;  // frame 1 only
    make(s, {100, 300});
    std::vector<double> heights;
    for (int frame = 1; frame <= c.delay + c.dur; ++frame) {
      stage.tick();
      ASSERT_EQ(emitter->particles().size(), 1u) << "frame " << frame;
      heights.push_back(emitter->particles().begin()->second.clip->y);
    }
    for (int frame = 1; frame <= c.delay; ++frame) EXPECT_EQ(heights[frame - 1], 0) << "rests in " << frame;
    for (int frame = c.delay + 1; frame <= c.delay + c.dur; ++frame) {
      const double before = frame == 1 ? 0 : heights[frame - 2];
      EXPECT_LT(heights[frame - 1], before) << "rises in frame " << frame;
    }
    EXPECT_NEAR(heights.back(), -40, 1e-9) << "the whole travel in its last frame";
    stage.tick();
    EXPECT_TRUE(emitter->particles().empty());
    EXPECT_EQ(emitter->layer()->numChildren(), 0);
    stage.root().removeChild(emitter);
  }
}

TEST_F(ParticleEmitterTest, TotalDurationAllowsEmissionInTheFramesBelowItThenTheLayerEmpties) {
  EmitterSettings s;
  s.totalduration = 10;
  make(s);
  const std::vector<unsigned> spawned = run(120);
  EXPECT_EQ(std::vector<unsigned>(spawned.begin(), spawned.begin() + 9), std::vector<unsigned>(9, 1));
  EXPECT_EQ(total(spawned), 9u);
  EXPECT_TRUE(emitter->particles().empty());
  EXPECT_EQ(emitter->layer()->numChildren(), 0);
}

// A range drawn below zero spawns nothing (as an unsigned count it would be billions of particles).
TEST_F(ParticleEmitterTest, EmissionsComeAsManyAtATimeAsTheDupsRangeSays) {
  struct Case {
    double min, max;
    std::set<unsigned> counts;
  };
  for (const Case& c : {Case{2, 4, {2, 3, 4}}, Case{-3, -1, {0}}}) {
    SCOPED_TRACE(std::to_string(c.min) + " to " + std::to_string(c.max));
    EmitterSettings s;
    s.mindups = c.min;
    s.maxdups = c.max;
    make(s);
    const std::vector<unsigned> spawned = run(200);
    EXPECT_EQ(std::set<unsigned>(spawned.begin(), spawned.end()), c.counts);
    stage.root().removeChild(emitter);
  }
}

// The gap between two emissions is the interval drawn at the first of them. A drawn interval below one
// frame emits on the next frame: counted frames could never reach it.
TEST_F(ParticleEmitterTest, GapsBetweenEmissionsFollowTheIntervalRange) {
  struct Case {
    double min, max;
    std::set<int> gaps;
  };
  for (const Case& c : {Case{1, 3, {1, 2, 3}}, Case{4, 4, {4}}, Case{0, 1, {1}}, Case{-3, 0, {1}}}) {
    SCOPED_TRACE(std::to_string(c.min) + " to " + std::to_string(c.max));
    EmitterSettings s;
    s.mininterval = c.min;
    s.maxinterval = c.max;
    make(s);
    const std::vector<unsigned> spawned = run(300);
    std::set<int> gaps;
    int last = -1;
    for (int frame = 0; frame < static_cast<int>(spawned.size()); ++frame) {
      if (!spawned[frame]) continue;
      if (last >= 0) gaps.insert(frame - last);
      last = frame;
    }
    EXPECT_EQ(gaps, c.gaps);
    stage.root().removeChild(emitter);
  }
}

TEST_F(ParticleEmitterTest, FollowingThePointerWaitsForItToMoveAndStartsNearWhereItWas) {
  EmitterSettings s = steady(0, 30);
  s.minYmove = s.maxYmove = 0;
  s.mousefollow = true;
  stage.pointerMove({150, 150});
  make(s, {50, 50});
  EXPECT_EQ(total(run(10)), 0u) << "a still pointer spawns nothing";

  stage.pointerMove({250, 150});
  EXPECT_EQ(run(1), std::vector<unsigned>{1}) << "the first movement spawns at once";
  const ParticleEmitter::Particle& p = emitter->particles().begin()->second;
  EXPECT_NEAR(p.clip->x, 100 + 0.05 * 100, 1e-9) << "the old position plus chasefr % of the movement";
  EXPECT_NEAR(p.clip->y, 100, 1e-9);
  EXPECT_EQ(total(run(5)), 0u) << "and it waits again";

  stage.root().removeChild(emitter);
  s.doonmoveonly = false;
  make(s, {50, 50});
  EXPECT_EQ(run(5), std::vector<unsigned>(5, 1)) << "without doonmoveonly a still pointer is enough";
}

// Without pixel tests the area is hit anywhere in its box: 100 x 100 units around the emitter.
TEST_F(ParticleEmitterTest, HoverAreaSwitchesEmissionAsThePointerComesGoesPressesAndReleases) {
  EmitterSettings s;
  s.doonhover = true;
  make(s, {200, 200});
  stage.pointerMove({20, 20});
  EXPECT_EQ(total(run(5)), 0u) << "nothing until the pointer comes over the area";
  ASSERT_TRUE(emitter->hoverArea());
  EXPECT_EQ(emitter->hoverArea()->alpha, 0);
  EXPECT_NEAR(emitter->hoverArea()->width(), 100, 1e-9);

  stage.pointerMove({230, 180});
  EXPECT_EQ(run(3), std::vector<unsigned>(3, 1)) << "over the area";
  stage.pointerMove({300, 200});
  EXPECT_EQ(total(run(3)), 0u) << "out of it";
  stage.pointerDown({200, 200});
  EXPECT_EQ(total(run(3)), 0u) << "pressed inside: doondown is off";
  stage.pointerUp({200, 200});
  EXPECT_EQ(run(3), std::vector<unsigned>(3, 1)) << "released inside: doonup";
}

TEST_F(ParticleEmitterTest, ByDefaultPressingAnywhereStopsEmissionAndReleasingResumesIt) {
  make({});
  EXPECT_EQ(total(run(3)), 3u);
  stage.pointerDown({10, 600});
  EXPECT_EQ(total(run(4)), 0u);
  stage.pointerUp({10, 600});
  EXPECT_EQ(total(run(4)), 4u);

  EmitterSettings pressing;
  pressing.doondown = true;
  pressing.doonup = false;
  stage.root().removeChild(emitter);
  make(pressing);
  EXPECT_EQ(total(run(3)), 0u) << "without doonup it does not start by itself";
  stage.pointerDown({10, 600});
  EXPECT_EQ(total(run(3)), 3u) << "doondown: emits while pressed";
}

// Off the stage nothing moves; back on it the frames run again, but the stage-level pointer reactions
// were set up once and are gone.
TEST_F(ParticleEmitterTest, OffTheStageItFreezesAndBackOnItRunsWithoutPointerReactions) {
  make({});
  run(10);
  const size_t live = emitter->particles().size();
  const double y = emitter->particles().rbegin()->second.clip->y;
  stage.root().removeChild(emitter);
  run(10);
  EXPECT_EQ(emitter->particles().size(), live);
  EXPECT_EQ(emitter->particles().rbegin()->second.clip->y, y);

  stage.addChild(emitter);
  stage.pointerDown({10, 600});
  EXPECT_EQ(total(run(3)), 3u) << "a press no longer stops it";
  EXPECT_EQ(emitter->layer()->numChildren(), static_cast<int>(emitter->particles().size()));
}

TEST_F(ParticleEmitterTest, TracedSiblingGivesTheStartOffsetAndItsLastOffsetStandsWhileItIsAway) {
  Clip& holder = *stage.addChild(std::make_shared<Clip>());
  const auto target = std::make_shared<Clip>();
  target->name = "guide";
  target->x = 130;
  target->y = 70;
  holder.addChild(target);
  EmitterSettings s = steady(2, 30);
  s.tracetarget = true;
  s.targetname = "guide";
  emitter = std::make_shared<ParticleEmitter>(*art, random);
  emitter->settings = s;
  emitter->x = 100;
  emitter->y = 100;
  holder.addChild(emitter);

  run(1);
  EXPECT_EQ(emitter->particles().rbegin()->second.clip->x, 30);
  EXPECT_EQ(emitter->particles().rbegin()->second.clip->y, -30);
  target->x = 40;
  run(1);
  EXPECT_EQ(emitter->particles().rbegin()->second.clip->x, -60);
  holder.removeChild(target);
  run(1);
  EXPECT_EQ(emitter->particles().rbegin()->second.clip->x, -60) << "the last offset found";
}

// One particle with fixed values: where the easing, the swing (in half degrees), the scale pulse and
// the fade put it halfway through its travel, after a rest of two frames.
TEST_F(ParticleEmitterTest, TravelFollowsTheEasingSwingPulseAndFade) {
  struct Case {
    double acceleration;
    double f;  // eased progress at half the travel
  };
  const double half = std::numbers::pi / 4;
  for (const Case c : {Case{1, std::sin(half)}, Case{2, 1 - std::cos(half)}, Case{0, 0.5}}) {
    SCOPED_TRACE("acceleration " + std::to_string(c.acceleration));
    EmitterSettings s = steady(2, 20);
    s.totalduration = 2;
    s.acceleration = c.acceleration;
    s.minXmove = s.maxXmove = 30;
    s.minswingXmove = s.maxswingXmove = 8;
    s.minswingYmove = s.maxswingYmove = 4;
    s.swingdouble = false;
    s.minstep = s.maxstep = 20;
    s.frscalepar = 3;
    s.minalpha = s.maxalpha = 0.8;
    s.minrot = s.maxrot = 15;
    make(s, {0, 0});
    run(2 + 10);
    const ParticleEmitter::Particle& p = emitter->particles().begin()->second;
    // The angle starts at -step and gains a step on each of the 10 frames moved, none while resting.
    const double swing = std::sin(std::numbers::pi / 360 * 9 * 20);
    EXPECT_NEAR(p.clip->x, c.f * 30 + swing * 8, 1e-9);
    EXPECT_NEAR(p.clip->y, -c.f * 40 + swing * 4, 1e-9);
    EXPECT_NEAR(p.clip->scaleX, (1 + 2) * (0.25 + (1 - c.f) * 0.75), 1e-9) << "the pulse peaks at half";
    EXPECT_EQ(p.clip->scaleY, p.clip->scaleX);
    EXPECT_NEAR(p.clip->alpha, (0.5 + (1 - c.f) * 0.5) * 0.8, 1e-9);
    EXPECT_EQ(p.clip->rotation, 15);
    stage.root().removeChild(emitter);
  }
}

TEST_F(ParticleEmitterTest, SwingSignsAndColoursAreDrawnPerParticle) {
  EmitterSettings s;
  s.minswingXmove = s.maxswingXmove = 5;
  s.objcolor = {0xFF0000, 0x00FF00, 0x0000FF};
  s.stopframe = 3;
  make(s);
  run(40);
  std::set<double> signs;
  std::set<uint32_t> colours;
  for (const auto& [seqnr, p] : emitter->particles()) {
    signs.insert(p.swingXmove);
    colours.insert(*p.clip->child("obj1")->tint);
    EXPECT_EQ(p.clip->child("obj1")->currentFrame(), 3);
    EXPECT_EQ(p.clip->child("obj2")->currentFrame(), 3);
  }
  EXPECT_EQ(signs, (std::set<double>{-5, 5}));
  EXPECT_EQ(colours, (std::set<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF}));
}

TEST_F(ParticleEmitterTest, AnArtLibraryWithoutItsClipsIsRefusedAtOnce) {
  const auto bare = ArtLibrary::parse(R"({"symbols": {"empty": {}, "circle": {}}})", "");
  ASSERT_TRUE(bare.library) << bare.error;
  EXPECT_THROW(ParticleEmitter(*bare.library, random), std::logic_error);
}

}  // namespace
}  // namespace camerino
