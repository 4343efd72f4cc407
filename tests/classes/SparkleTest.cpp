// The sparkle clip's scripts and the screens' sparkle timelines, on the game's own art.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "classes/ParticleEmitter.h"
#include "game/Assets.h"
#include "game/Camerino.h"
#include "game/Sparkle.h"
#include "platform/app/Device.h"
#include "platform/app/Random.h"
#include "platform/art/ArtLibrary.h"
#include "platform/clip/Stage.h"
#include "trackplay/core/AudioOutput.h"

namespace camerino {
namespace {

using trackplay::platform::ArtLibrary;
using trackplay::platform::Clip;
using trackplay::platform::Device;
using trackplay::platform::Random;
using trackplay::platform::Stage;

// The path is built from the source directory macro, so the art is read from the source tree
// itself.
const std::string LIBRARY = std::string(TRACKPLAY_SOURCE_DIR) + "/art/camerino/library.json";

// Each test gets a fresh stage, random source and library from this fixture, so no clip or spawn
// count carries over to the next test.
class SparkleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A load failure is fatal here, and googletest then skips the test body, so no test
    // dereferences an empty art pointer.
    const auto loaded = ArtLibrary::load(LIBRARY);
    ASSERT_TRUE(loaded.library) << loaded.error;
    art = loaded.library;
  }

  void ticks(int n) {
    for (int f = 0; f < n; ++f) stage.tick();
  }

  Stage stage;
  // A fixed seed makes the drawn particle values the same on each run.
  Random random{7};
  std::shared_ptr<const ArtLibrary> art;
};

// One sparkle is followed through its rest, a whole play, the fading of its last particles and a
// second play. The spawn count is cumulative over all of them, so the later expectations build on
// the earlier ones.
TEST_F(SparkleTest, RestsOnItsFirstFrameThenEmitsFromFrameTwoToThirtyWithAFallingBlur) {
  const Clip::Ptr sparkle = art->create(Sparkle::SYMBOL);
  ASSERT_TRUE(sparkle);
  ASSERT_EQ(sparkle->totalFrames(), 30);
  const Clip::Ptr mark = sparkle->child("emitter");
  // The mark's index has to be taken before attach, which puts the emitter in the mark's place;
  // afterwards there is no mark to look up.
  const int depth = static_cast<int>(std::find(sparkle->children().begin(), sparkle->children().end(), mark) -
                                     sparkle->children().begin());
  EmitterSettings settings;
  // With doonup off the emitter does not start by itself, so the sparkle's timeline alone decides
  // when it emits.
  settings.doonup = false;
  ParticleEmitter& emitter = Sparkle::attach(*sparkle, *art, settings, random);
  EXPECT_EQ(Sparkle::emitterOf(*sparkle), &emitter);
  EXPECT_EQ(sparkle->children()[depth].get(), &emitter) << "the emitter takes the mark's depth";
  ASSERT_TRUE(sparkle->child("positioner"));
  stage.addChild(sparkle);

  ticks(10);
  EXPECT_EQ(sparkle->currentFrame(), 1);
  EXPECT_FALSE(sparkle->child("placer")->visible);
  EXPECT_EQ(emitter.spawned(), 0u) << "at rest it does not emit";
  EXPECT_FALSE(emitter.blur);

  Sparkle::play(*sparkle);
  // The blur falls in a straight line with the frame: 2.0 * 28 / 30, about 1.87, in frame 2, then
  // 1 in frame 15 and 0 in frame 30. The blur object stays set at 0, which is why it can still be
  // read after the loop.
  for (int frame = 2; frame <= 30; ++frame) {
    ticks(1);
    SCOPED_TRACE("frame " + std::to_string(frame));
    ASSERT_EQ(sparkle->currentFrame(), frame);
    ASSERT_TRUE(emitter.blur);
    EXPECT_NEAR(emitter.blur->x, 2.0 * (30 - frame) / 30, 1e-12);
    EXPECT_EQ(emitter.blur->y, emitter.blur->x);
    EXPECT_EQ(emitter.blur->quality, 1);
    EXPECT_EQ(emitter.emitnow, frame < 30);
  }
  EXPECT_EQ(emitter.blur->x, 0);
  // The emitter runs before the frame scripts: frame 2's turns emission on for frames 3 to 30.
  EXPECT_EQ(emitter.spawned(), 28u);
  // Sixty more ticks outlast the particles still alive at the end. The playhead stays on frame 30
  // and the count on 28, so the clip neither loops nor goes on emitting.
  ticks(60);
  EXPECT_EQ(sparkle->currentFrame(), 30);
  EXPECT_EQ(emitter.spawned(), 28u);
  EXPECT_TRUE(emitter.particles().empty()) << "the particles finish their lives";

  Sparkle::play(*sparkle);
  // Two ticks reach frame 3. Frame 2 switches emission on too late for its own tick, so just one
  // particle joins the 28.
  ticks(2);
  EXPECT_EQ(sparkle->currentFrame(), 3);
  EXPECT_EQ(emitter.spawned(), 29u) << "a finished sparkle plays again";
}

// The screens' host clips loop; each sparkle bursts on its cue frame of every loop.
TEST_F(SparkleTest, HostTimelinesPlayTheirSparklesOnEveryLoop) {
  for (const char* hostName : {"brillos_titulo", "brillos_camerino"}) {
    SCOPED_TRACE(hostName);
    const auto screen = std::make_shared<Clip>();
    const Clip::Ptr host = art->create(hostName);
    ASSERT_TRUE(host);
    host->name = hostName;
    screen->addChild(host);
    stage.addChild(screen);
    Sparkle::placeOn(*screen, *art);
    ASSERT_GE(host->numChildren(), 2);

    // This is a copy of the child list, taken after placeOn, and its indexes match those of
    // burstFrames.
    std::vector<Clip::Ptr> sparkles = host->children();
    std::vector<std::vector<int>> burstFrames(sparkles.size());
    // Two full loops are watched, and emitnow is sampled after each tick, once the frame scripts
    // have run. A sparkle adds a frame number to its list for as long as it is emitting.
    for (int frame = 1; frame <= 2 * host->totalFrames(); ++frame) {
      ticks(1);
      for (size_t s = 0; s < sparkles.size(); ++s) {
        if (Sparkle::emitterOf(*sparkles[s])->emitnow) burstFrames[s].push_back(frame);
      }
    }
    for (size_t s = 0; s < sparkles.size(); ++s) {
      SCOPED_TRACE(sparkles[s]->name);
      const std::vector<int>& on = burstFrames[s];
      // The size check must be fatal, because on[28] is read next. Indexes 0 to 27 hold the first
      // burst, so on[28] is the start of the second and lies one host loop after on[0].
      ASSERT_EQ(on.size(), 2u * 28) << "two bursts of frames 2 to 29";
      EXPECT_EQ(on[28] - on[0], host->totalFrames()) << "one a loop";
      EXPECT_GT(Sparkle::emitterOf(*sparkles[s])->spawned(), 0u);
    }
    stage.root().removeChild(screen);
  }
}

// A plain clip has no child named "emitter", and attach has to throw then, since it returns a
// reference and has no null to give back.
TEST_F(SparkleTest, ASparkleWithoutItsEmitterMarkIsAnAuthoringMistake) {
  Clip plain;
  EXPECT_THROW(Sparkle::attach(plain, *art, {}, random), std::logic_error);
}

// The game itself: both screens burst with sparkles, without touching the controls.
class SparkleScreensTest : public SparkleTest {
 protected:
  void TearDown() override {
    // The game is destroyed before the assets are reset. The audio factory is a static setting, so
    // it is cleared as well, or it would stay in force for later tests in the same process.
    game.reset();
    Assets::reset();
    trackplay::AudioOutput::setDefaultFactory(nullptr);
  }

  unsigned spawnedBy(const std::string& path) {
    // A path that is not found and a sparkle without an emitter both count as 0, so a zero alone
    // does not show that the sparkle exists. The later check above 0 on the same path does.
    const Clip::Ptr sparkle = game->root().find(path);
    return sparkle && Sparkle::emitterOf(*sparkle) ? Sparkle::emitterOf(*sparkle)->spawned() : 0;
  }

  Device device;
  std::unique_ptr<Camerino> game;
};

TEST_F(SparkleScreensTest, TitleAndDressingRoomPlayTheirSparkles) {
  // The offline output has to be installed before the game is built.
  trackplay::AudioOutput::setDefaultFactory([] { return std::make_shared<trackplay::OfflineOutput>(); });
  device.architecture("x86");
  game = std::make_unique<Camerino>(stage, *art, device, Settings{});
  ticks(40);
  EXPECT_GT(spawnedBy("brillos_titulo.brillo_logo"), 0u);
  EXPECT_EQ(spawnedBy("brillos_titulo.brillo_espejo"), 0u) << "its cue comes later";
  ticks(30);
  EXPECT_GT(spawnedBy("brillos_titulo.brillo_espejo"), 0u);

  ticks(Camerino::LOADING_FRAMES);
  // The press and release fall on one point, the button's centre on the stage, with no tick
  // between them. The 90 ticks after them give the game time to reach root frame 2, the dressing
  // room.
  const auto centre = game->root().find("playgame")->stageBounds().center();
  stage.pointerDown(centre);
  stage.pointerUp(centre);
  ticks(90);
  ASSERT_EQ(game->root().currentFrame(), 2);
  EXPECT_GT(spawnedBy("brillos_camerino.brillo_estrellas"), 0u);
  EXPECT_GT(spawnedBy("brillos_camerino.brillo_web"), 0u);
}

}  // namespace
}  // namespace camerino
