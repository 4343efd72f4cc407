/*
 * Draws clips through the SDL renderer into memory and checks single pixels, so no window is
 * needed. Each test places red boxes on the stage, calls draw() to render and read back the whole
 * surface, and then samples colours with at() in stage coordinates or outputAt() in surface
 * pixels. The samples describe the last draw(), so a change to a clip shows only after another
 * one. Hit testing and screenshots are asked of the renderer directly.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/clip/Stage.h"
#include "platform/sdl/SdlRenderer.h"

namespace trackplay::platform {
namespace {

namespace fs = std::filesystem;

// Draws into a 1200 x 400 software surface: the 960 x 640 stage is scaled by 0.625 to 600 x 400 and
// centred, leaving black bars 300 pixels wide on both sides.
class Renderer : public ::testing::Test {
 protected:
  static constexpr int W = 1200, H = 400;
  // The smaller of 1200 / 960 = 1.25 and 400 / 640 = 0.625 is used so the whole stage fits; the
  // bar is (1200 - 600) / 2 = 300.
  static constexpr double SCALE = 0.625, LEFT = 300;

  void SetUp() override {
    // One folder per test: CTest runs the tests of this fixture side by side.
    folder = fs::temp_directory_path() /
             ("renderer-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(folder);
    std::ofstream(folder / "red.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="#ff0000"/></svg>)";
    red = std::make_shared<Drawing>(Drawing{(folder / "red.svg").string(), 40, 20});
    surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGBA32);
    sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(sdl) << SDL_GetError();
    // White is the stage background; the bars stay black whatever is given here.
    renderer = std::make_unique<SdlRenderer>(sdl, 0xFFFFFF);
  }
  void TearDown() override {
    // The order matters: the wrapper uses the SDL renderer, which in turn draws into the surface,
    // so each goes before what it depends on.
    renderer.reset();
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
    fs::remove_all(folder);
  }

  // A red 40 x 20 box at stage (x, y), doubled.
  Clip::Ptr box(double x, double y) {
    // The outer clip carries position and scale, the inner one the drawing. A box at (100, 100)
    // covers x 100 to 180 and y 100 to 140.
    auto clip = stage.addChild(std::make_shared<Clip>());
    clip->x = x;
    clip->y = y;
    clip->scaleX = clip->scaleY = 2;
    clip->addChild(std::make_shared<Clip>(red));
    return clip;
  }

  void draw() {
    renderer->draw(stage);
    pixels.assign(static_cast<size_t>(W) * H * 4, 0);
    // RGBA32 means the bytes lie in memory as red, green, blue, alpha on any machine, which
    // outputAt() relies on.
    ASSERT_EQ(SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), W * 4), 0);
  }
  // The colour drawn at a stage point, as 0xRRGGBB.
  Color at(double stageX, double stageY) const { return outputAt(LEFT + stageX * SCALE, stageY * SCALE); }
  // Stage point (140, 120) is surface point (387.5, 75), cut down to pixel (387, 75), so its red
  // byte is at (75 * 1200 + 387) * 4 = 361548. The index is not checked, so the point must lie on
  // the surface.
  Color outputAt(double x, double y) const {
    const size_t i = (static_cast<size_t>(y) * W + static_cast<size_t>(x)) * 4;
    return static_cast<Color>(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
  }

  fs::path folder;
  std::shared_ptr<const Drawing> red;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<SdlRenderer> renderer;
  Stage stage;
  std::vector<uint8_t> pixels;
};

TEST_F(Renderer, StageKeepsItsAspectBetweenBlackBars) {
  box(100, 100);
  draw();
  EXPECT_EQ(outputAt(150, 200), 0x000000u);
  EXPECT_EQ(outputAt(1050, 200), 0x000000u);
  EXPECT_EQ(at(5, 5), 0xFFFFFFu);
  EXPECT_EQ(at(140, 120), 0xFF0000u) << "the middle of the doubled box";
  // Ten units right of the box's edge at 180, so the background shows.
  EXPECT_EQ(at(190, 120), 0xFFFFFFu);
  const Point back = renderer->toStage({LEFT + 140 * SCALE, 120 * SCALE});
  EXPECT_NEAR(back.x, 140, 1e-9);
  EXPECT_NEAR(back.y, 120, 1e-9);
}

TEST_F(Renderer, TintAlphaAndRotationApply) {
  // Tint replaces the colour and keeps the shape; multiplying red by green would give black
  // instead.
  box(100, 100)->tint = 0x00FF00;
  box(400, 100)->alpha = 0.5;
  auto turned = box(700, 100);
  turned->rotation = 90;  // the box now hangs down-left of (700, 100): x 660..700, y 100..180
  draw();
  EXPECT_EQ(at(140, 120), 0x00FF00u);
  const Color faded = at(440, 120);
  EXPECT_EQ(faded >> 16, 0xFFu);
  // Half red over white keeps red at 255 and leaves green at about 255 * 0.5 = 128.
  EXPECT_NEAR(static_cast<int>(faded >> 8 & 0xFF), 128, 2);
  EXPECT_EQ(at(680, 140), 0xFF0000u);
  // An unturned box would cover this point.
  EXPECT_EQ(at(740, 120), 0xFFFFFFu);
}

TEST_F(Renderer, BlurSpreadsTheClipBeyondItsEdges) {
  box(100, 100);
  auto soft = box(400, 100);
  soft->blur = Blur{40, 40, 2};
  draw();
  // Both samples lie 5 units past a right edge, at 180 and at 480, so the sharp box serves as the
  // control for the blurred one.
  EXPECT_EQ(at(185, 120), 0xFFFFFFu);
  const Color fringe = at(485, 120);
  // Red and white both have full red, so only the other channels can show the bleeding.
  EXPECT_NEAR(static_cast<int>(fringe >> 16), 255, 4);
  EXPECT_LT(fringe & 0xFF, 0xF0u) << "red has bled past the box";
  EXPECT_GT(fringe & 0xFF, 0x10u) << "but only partly";
}

TEST_F(Renderer, PixelHitTestAndScreenshot) {
  std::ofstream(folder / "ring.svg")
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><circle cx="50" cy="50" r="45" fill="none" stroke="#000" stroke-width="10"/></svg>)";
  const Drawing ring{(folder / "ring.svg").string(), 100, 100};
  // Points are in the drawing's own coordinates. The stroke covers distances 40 to 50 from the
  // centre (50, 50): this point is at 45, the hole at 0 and the corner at about 68.
  EXPECT_TRUE(renderer->opaqueAt(ring, {50, 5}));
  EXPECT_FALSE(renderer->opaqueAt(ring, {50, 50})) << "the hole of the ring";
  EXPECT_FALSE(renderer->opaqueAt(ring, {2, 2})) << "the corner of the box";

  box(100, 100);
  draw();
  const std::string png = (folder / "shot.png").string();
  std::string error;
  ASSERT_TRUE(renderer->screenshot(png, error)) << error;
  SDL_Surface* shot = IMG_Load(png.c_str());
  ASSERT_TRUE(shot);
  // The picture holds the whole output with its bars, not just the stage.
  EXPECT_EQ(shot->w, W);
  EXPECT_EQ(shot->h, H);
  SDL_FreeSurface(shot);
}

}  // namespace
}  // namespace trackplay::platform
