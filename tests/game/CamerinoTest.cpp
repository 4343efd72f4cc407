// The game's rules, driven through the clip runtime with the real art library and no window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/Assets.h"
#include "game/Camerino.h"
#include "platform/app/Device.h"
#include "platform/art/ArtLibrary.h"
#include "platform/clip/Stage.h"
#include "trackplay/core/AudioOutput.h"

namespace camerino {
namespace {

using trackplay::OfflineOutput;
using trackplay::platform::ArtLibrary;
using trackplay::platform::Clip;
using trackplay::platform::Device;
using trackplay::platform::KeyEvent;
using trackplay::platform::Stage;

const std::string LIBRARY = std::string(TRACKPLAY_SOURCE_DIR) + "/art/camerino/library.json";
constexpr const char* ADDRESS = "https://publisher.test/games";

// Stage, device, art and game are new for every test, but the song state in Assets and the default
// output factory are static, so a test that left them set would leak into the next one.
class CamerinoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto loaded = ArtLibrary::load(LIBRARY);
    ASSERT_TRUE(loaded.library) << loaded.error;
    art = loaded.library;
    // Every start of the song gets an output the test can pull from.
    trackplay::AudioOutput::setDefaultFactory([this] {
      // The list keeps one entry per start of the song, so outputs.size() counts the starts and
      // outputs.back() belongs to the latest one.
      outputs.push_back(std::make_shared<OfflineOutput>());
      return outputs.back();
    });
    // On x86 a change of activation does not end the game; ActivationTest overrides this before it
    // calls start().
    device.architecture("x86");
    // Addresses are recorded instead of opened, and returning true reports success to the caller.
    device.urlOpener([this](const std::string& url, std::string&) {
      opened.push_back(url);
      return true;
    });
  }

  // The factory lambda captures this fixture, so it has to be taken out before the fixture is
  // destroyed. The game goes first, while the stage, art and device it was built on still exist.
  void TearDown() override {
    game.reset();
    Assets::reset();
    trackplay::AudioOutput::setDefaultFactory(nullptr);
  }

  void start() {
    Settings settings;
    settings.webAddress = ADDRESS;
    game = std::make_unique<Camerino>(stage, *art, device, settings);
  }

  void ticks(int n) {
    for (int i = 0; i < n; ++i) stage.tick();
  }

  // Takes a dotted path from the root, such as "chica.pelo". A wrong name throws with the path in
  // the message instead of dereferencing null. The local pointer is gone on return, so the
  // reference is good only while the clip tree still holds the clip; look it up again after the
  // root changes frame.
  Clip& clip(const std::string& path) {
    const Clip::Ptr found = game->root().find(path);
    if (!found) throw std::runtime_error("no clip " + path);
    return *found;
  }

  // A press and a release at the middle of the clip, as a finger would do it.
  void tap(const std::string& path) {
    // The point is computed once, before the press, so the release lands on the same spot even if
    // the press changes the clip. The stage decides what is hit, so a covered or hidden clip does
    // not get the tap.
    const auto centre = clip(path).stageBounds().center();
    stage.pointerDown(centre);
    stage.pointerUp(centre);
  }

  // The ticks bring the loading bar to its last frame, which is what makes the play control
  // tappable. The tap alone is not enough: one more tick lets the root timeline arrive at frame 2.
  void enterDressingRoom() {
    start();
    ticks(Camerino::LOADING_FRAMES);
    tap("playgame");
    ticks(1);
    ASSERT_EQ(game->root().currentFrame(), 2);
  }

  // The first block the newest output renders.
  std::vector<float> firstBlock() {
    // A block is interleaved stereo, hence two floats per frame. Each pull moves the song on, so
    // this gives the opening only if nothing has pulled from that output before. The samples are
    // copied so they can be compared with those of a later output.
    const auto& block = outputs.back()->pull();
    return std::vector<float>(block.data(), block.data() + block.frames() * 2);
  }

  // The game is built on references to the stage, art and device. Members are destroyed in reverse
  // order, so these stay declared above it.
  Stage stage;
  Device device;
  std::shared_ptr<const ArtLibrary> art;
  std::unique_ptr<Camerino> game;
  std::vector<std::shared_ptr<OfflineOutput>> outputs;
  std::vector<std::string> opened;
};

// The bar shows frame n after n ticks. One tick short of LOADING_FRAMES the play control must
// still be hidden, and the very next tick must swap it with the loading word.
TEST_F(CamerinoTest, PlayControlAppearsOnlyWhenTheLoadingBarShowsItsLastFrame) {
  start();
  ticks(Camerino::LOADING_FRAMES - 1);
  EXPECT_EQ(clip("cargando").currentFrame(), Camerino::LOADING_FRAMES - 1);
  EXPECT_FALSE(clip("playgame").visible);
  EXPECT_TRUE(clip("loadinggame").visible);
  tap("playgame");  // hidden: the tap lands on the background
  // This tick does two jobs: it would carry out a jump to the dressing room had the hidden control
  // taken the tap, and it moves the bar to its last frame for the checks below.
  ticks(1);
  EXPECT_EQ(game->root().currentFrame(), 1);

  EXPECT_TRUE(clip("playgame").visible);
  EXPECT_FALSE(clip("loadinggame").visible);
  EXPECT_TRUE(clip("playgame").buttonMode);
  // Many more ticks than needed, to show that the bar stays on its last frame and the root does
  // not run on by itself.
  ticks(30);
  EXPECT_EQ(clip("cargando").currentFrame(), Camerino::LOADING_FRAMES);
  EXPECT_EQ(game->root().currentFrame(), 1) << "the root timeline rests on the title screen";
  EXPECT_FALSE(Assets::trakisplaying) << "the title screen is silent";

  tap("playgame");
  // One tick is enough to arrive; the other four would expose a root timeline that kept playing
  // past frame 2.
  ticks(5);
  EXPECT_EQ(game->root().currentFrame(), 2);
  EXPECT_FALSE(game->root().isPlaying());
}

// For a layer of 5 frames there are 4 variants: taps 1 to 3 show frames 2, 3 and 4, and tap 4
// enters frame 5, which leads back to frame 1 during the ticks.
TEST_F(CamerinoTest, EachLayerButtonStepsItsLayerAndTheLayerWrapsItself) {
  enterDressingRoom();
  const std::vector<std::pair<std::string, std::string>> buttons = {
      {"boton1", "pelo"},     {"boton2", "sombraojos"}, {"boton3", "iris"},     {"boton4", "piel"},
      {"boton5", "tatuajes"}, {"boton6", "piercings"},  {"boton7", "vestidos"}, {"botonlabios", "labios"}};
  for (const auto& [button, layer] : buttons) {
    SCOPED_TRACE(button + " -> " + layer);
    Clip& look = clip("chica." + layer);
    const int variants = look.totalFrames() - 1;  // the last frame only leads back to the first
    // The conditional takes the whole "or" as its test: tatuajes and piercings need at least 3
    // variants, the other layers at least 4.
    EXPECT_GE(variants, layer == "tatuajes" || layer == "piercings" ? 3 : 4);
    EXPECT_TRUE(clip(button).buttonMode);
    for (int step = 1; step <= variants; ++step) {
      tap(button);
      // Checked before any tick, because the tap itself moves the button to frame 2.
      EXPECT_EQ(clip(button).currentFrame(), 2) << "press animation starts";
      // Gives both the press animation and a possible wrap of the layer time to finish, so the
      // next tap starts from rest.
      ticks(10);
      const int expected = step == variants ? 1 : step + 1;
      EXPECT_EQ(look.currentFrame(), expected) << "after tap " << step;
      EXPECT_FALSE(look.isPlaying());
      EXPECT_EQ(clip(button).currentFrame(), 1) << "press animation is over";
    }
  }
}

// The first tap shows mask_2, so the loop that follows starts with mask1 and then alternates.
TEST_F(CamerinoTest, MascaraButtonAlternatesTheTwoClipsAndReplaysTheShownOne) {
  enterDressingRoom();
  EXPECT_FALSE(clip("mask1").visible || clip("mask_2").visible) << "the authored start shows no mascara";
  tap("boton8");
  EXPECT_TRUE(clip("mask_2").visible);
  EXPECT_FALSE(clip("mask1").visible);
  ticks(30);
  EXPECT_EQ(clip("mask_2.maskara").currentFrame(), 1) << "the animation comes back to rest";

  for (const char* expected : {"mask1", "mask_2", "mask1", "mask_2"}) {
    SCOPED_TRACE(expected);
    const std::string other = std::string(expected) == "mask1" ? "mask_2" : "mask1";
    tap("boton8");
    EXPECT_EQ(clip("boton8").currentFrame(), 2);
    EXPECT_TRUE(clip(expected).visible);
    EXPECT_FALSE(clip(other).visible);
    // The animation was left resting on frame 1, so finding it on frame 2 and playing shows that
    // this tap started it again.
    EXPECT_EQ(clip(std::string(expected) + ".maskara").currentFrame(), 2);
    EXPECT_TRUE(clip(std::string(expected) + ".maskara").isPlaying());
    // Without this wait the next round could mistake a run still in progress for a replay.
    ticks(30);
  }
}

// The button's frame 1 stands for music on and frame 2 for music off. Going back on passes through
// frame 3, which has to lead to frame 1 within the tap itself.
TEST_F(CamerinoTest, MusicButtonStopsAndRestartsTheSongFromItsStart) {
  enterDressingRoom();
  Clip& music = clip("botonmusica");
  ASSERT_TRUE(Assets::player) << "the dressing room starts the song";
  EXPECT_TRUE(Assets::trakisplaying);
  EXPECT_TRUE(Assets::player->isPlaying());
  EXPECT_EQ(music.currentFrame(), 1);
  const auto firstPlayer = Assets::player;
  const std::vector<float> opening = firstBlock();
  EXPECT_TRUE(std::any_of(opening.begin(), opening.end(), [](float v) { return v != 0; })) << "not silent";

  tap("botonmusica");
  ticks(3);
  EXPECT_EQ(music.currentFrame(), 2);
  EXPECT_FALSE(Assets::trakisplaying);
  // Stopping leaves the player in place, only no longer playing, so it may still be dereferenced
  // here.
  EXPECT_FALSE(Assets::player->isPlaying());

  tap("botonmusica");
  EXPECT_EQ(music.currentFrame(), 1) << "frame 3 is only a step";
  ticks(3);
  EXPECT_EQ(music.currentFrame(), 1);
  EXPECT_TRUE(Assets::trakisplaying);
  ASSERT_TRUE(Assets::player);
  EXPECT_NE(Assets::player, firstPlayer) << "a new detector and replayer for every start";
  EXPECT_TRUE(Assets::player->isPlaying());
  // An exact comparison of floats works because both outputs are fresh and render the same
  // opening; a song resumed midway would differ.
  EXPECT_EQ(firstBlock(), opening) << "the song starts again from its beginning";

  tap("botonmusica");
  ticks(3);
  EXPECT_EQ(music.currentFrame(), 2);
  EXPECT_FALSE(Assets::player->isPlaying());
}

// When the song runs out, the button and the flag still say it is on. The first tap therefore goes
// through the stop step, and only the second one creates an output.
TEST_F(CamerinoTest, AfterTheSongEndsTheFirstTapStaysSilentAndTheSecondRestarts) {
  enterDressingRoom();
  // Render the whole song; ten minutes is far longer than it lasts.
  const auto output = outputs.back();
  // The limit is integer arithmetic, 26460000 / 8192 = 3229 pulls. It keeps a song that loops
  // forever from hanging the test; the assertion after the loop then fails.
  for (int block = 0; output->isRunning() && block < 10 * 60 * 44100 / 8192; ++block) output->pull();
  ASSERT_FALSE(output->isRunning()) << "the song ends by itself";
  EXPECT_FALSE(Assets::player->isPlaying());
  EXPECT_TRUE(Assets::trakisplaying) << "the service is not told of the end";
  EXPECT_EQ(clip("botonmusica").currentFrame(), 1);

  tap("botonmusica");
  EXPECT_EQ(clip("botonmusica").currentFrame(), 2);
  EXPECT_FALSE(Assets::trakisplaying);
  EXPECT_EQ(outputs.size(), 1u) << "stopping starts nothing";
  tap("botonmusica");
  EXPECT_EQ(clip("botonmusica").currentFrame(), 1);
  EXPECT_TRUE(Assets::player->isPlaying());
  EXPECT_EQ(outputs.size(), 2u);
}

// The cases that must not ask for an exit come first, since the request is not cleared between the
// checks.
TEST_F(CamerinoTest, BackKeyEndsTheGameOnlyInTheDressingRoom) {
  start();
  ticks(Camerino::LOADING_FRAMES + 5);
  stage.key(KeyEvent{0, true});
  EXPECT_FALSE(device.exitRequested()) << "title screen";
  tap("playgame");
  ticks(1);
  stage.key(KeyEvent{32, false});
  EXPECT_FALSE(device.exitRequested()) << "another key";
  stage.key(KeyEvent{0, true});
  EXPECT_TRUE(device.exitRequested());
}

struct ActivationCase {
  const char* architecture;
  bool deactivate;
  // The result expected in the dressing room; on the title screen no case may end the game.
  bool ends;
};

// CamerinoTest already derives from the gtest base class, so only the parameter interface is added
// here.
class ActivationTest : public CamerinoTest, public ::testing::WithParamInterface<ActivationCase> {
 protected:
  void change() { GetParam().deactivate ? stage.deactivate() : stage.activate(); }
};

TEST_P(ActivationTest, EndsTheGameOnlyOnArmAndOnlyInTheDressingRoom) {
  device.architecture(GetParam().architecture);
  start();
  ticks(Camerino::LOADING_FRAMES);
  change();
  EXPECT_FALSE(device.exitRequested()) << "title screen";
  tap("playgame");
  ticks(1);
  // The same event as on the title screen, so a different result can only come from being in the
  // dressing room.
  change();
  EXPECT_EQ(device.exitRequested(), GetParam().ends);
}

INSTANTIATE_TEST_SUITE_P(
    Architectures, ActivationTest,
    ::testing::Values(ActivationCase{"ARM", true, true}, ActivationCase{"ARM", false, true},
                      ActivationCase{"x86", true, false}, ActivationCase{"x86", false, false}),
    [](const ::testing::TestParamInfo<ActivationCase>& info) {
      // Gives names such as "ARM_deactivate"; gtest accepts only letters, digits and underscores
      // here, and each name must be unique.
      return std::string(info.param.architecture) + (info.param.deactivate ? "_deactivate" : "_activate");
    });

// One link is on the title screen and the other in the dressing room. Tapping the first must not
// disturb the loading, or the play control would not be ready for the way to the second.
TEST_F(CamerinoTest, BothLinksOpenTheConfiguredAddress) {
  start();
  ticks(1);
  tap("enlace");
  ticks(Camerino::LOADING_FRAMES);
  tap("playgame");
  ticks(1);
  tap("link");
  EXPECT_TRUE(clip("link").buttonMode);
  EXPECT_EQ(opened, (std::vector<std::string>{ADDRESS, ADDRESS}));
}

// An empty string counts as not given at both levels: an empty flag falls through to the
// environment, and an empty variable falls through to the default.
TEST(SettingsTest, FlagBeatsEnvironmentBeatsDefault) {
  struct Case {
    std::optional<std::string> flag;
    const char* environment;
    const char* expected;
  };
  for (const Case& c : {Case{std::nullopt, nullptr, Settings::DEFAULT_WEB_ADDRESS},
                        Case{std::nullopt, "https://env.test/", "https://env.test/"},
                        Case{std::nullopt, "", Settings::DEFAULT_WEB_ADDRESS},
                        Case{"https://flag.test/", "https://env.test/", "https://flag.test/"},
                        Case{"", "https://env.test/", "https://env.test/"}}) {
    EXPECT_EQ(Settings::resolve(c.flag, c.environment).webAddress, c.expected);
  }
}

}  // namespace
}  // namespace camerino
