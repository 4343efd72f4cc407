/*
 * Checks how scene descriptions in JSON become symbols and live clips, and how bad ones are
 * refused. The fixture writes small drawings to a folder of its own, and parse() resolves the
 * drawing names in the JSON against that folder. A good scene is examined twice, first as parsed
 * symbols and then as clips on a stage, where ticks and jumps bring the frame actions and tweens
 * into play. The remaining tests cover error messages, reading a drawing's size from SVG text, and
 * the demo scene in the source tree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/art/ArtLibrary.h"
#include "platform/clip/Stage.h"

namespace trackplay::platform {
namespace {

namespace fs = std::filesystem;

// A folder with two drawings, removed again after each test.
class ArtLibraryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the path, so tests run in parallel do not delete each
    // other's files.
    folder = fs::temp_directory_path() /
             ("artlibrary-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(folder);
    // The two drawings state their size differently: this one by width and height, the next only
    // by its view box.
    write("dot.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect/></svg>)");
    write("wide.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 40"><rect/></svg>)");
  }
  void TearDown() override { fs::remove_all(folder); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before
  // parse() looks for it.
  void write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }
  ArtLibrary::Loaded parse(const std::string& json) { return ArtLibrary::parse(json, folder.string()); }

  fs::path folder;
};

// The symbol "layer" leaves out its frame count on purpose. Its drawing range ends at 2, but the
// action on frame 3 is the last frame mentioned, so it gets 3 frames.
constexpr const char* SCENE = R"({
  // comments are allowed: the file is edited by hand
  "symbols": {
    "main": {
      "frames": 3,
      "actions": { "1": "stop", "2": [ "play", { "gotoAndStop": 1 } ] },
      "children": [
        { "drawing": "wide.svg" },
        { "symbol": "layer", "name": "pelo", "frames": [1, 2], "x": 5, "y": 6, "scale": 2, "rotation": 45,
          "alpha": 0.5, "visible": false, "tint": "#ff8000" },
        { "symbol": "layer", "name": "later", "frames": [2, 3], "x": 0, "tween": { "x": 10 } }
      ]
    },
    "layer": {
      "actions": { "3": { "gotoAndPlay": 2 } },
      "children": [ { "drawing": "dot.svg", "frames": [1, 2] }, { "drawing": "dot.svg", "x": 20 } ]
    }
  }
})";

TEST_F(ArtLibraryFiles, SceneBecomesClipsWithTheirPlacementsFramesAndActions) {
  const ArtLibrary::Loaded loaded = parse(SCENE);
  ASSERT_TRUE(loaded.library) << loaded.error;
  const ArtLibrary& art = *loaded.library;
  EXPECT_TRUE(art.has("layer"));
  EXPECT_FALSE(art.create("nothing"));

  const auto layer = art.symbol("layer");
  EXPECT_EQ(layer->frames, 3) << "no frame count: the last frame mentioned";
  ASSERT_EQ(layer->children.size(), 2u);
  EXPECT_EQ(layer->children[1].lastFrame, 3) << "no range: the whole timeline";
  // This compares pointers: both children name dot.svg and must share one Drawing object.
  EXPECT_EQ(layer->children[0].drawing, layer->children[1].drawing) << "one drawing per file";
  EXPECT_EQ(layer->children[0].drawing->width, 20);
  EXPECT_EQ(layer->actions.at(3)[0].kind, FrameAction::Kind::GotoAndPlay);
  EXPECT_EQ(layer->actions.at(3)[0].frame, 2);

  const auto main = art.symbol("main");
  ASSERT_EQ(main->actions.at(2).size(), 2u);
  EXPECT_EQ(main->actions.at(2)[1].kind, FrameAction::Kind::GotoAndStop);
  EXPECT_EQ(main->children[0].drawing->width, 300) << "size from the view box";
  EXPECT_EQ(main->children[0].drawing->height, 40);

  Stage stage;
  const Clip::Ptr clip = stage.addChild(art.create("main"));
  const Clip::Ptr pelo = clip->child("pelo");
  ASSERT_TRUE(pelo);
  EXPECT_EQ(pelo->totalFrames(), 3);
  EXPECT_EQ(pelo->x, 5);
  // The scene gives a single "scale", which must reach the vertical axis too.
  EXPECT_EQ(pelo->scaleY, 2);
  EXPECT_EQ(pelo->rotation, 45);
  EXPECT_EQ(pelo->alpha, 0.5);
  EXPECT_FALSE(pelo->visible);
  EXPECT_EQ(pelo->tint, Color{0xFF8000});
  EXPECT_EQ(pelo->numChildren(), 2);
  // Its range starts at frame 2, so it does not exist while the clip is on frame 1.
  EXPECT_FALSE(clip->child("later"));
  // Actions run on a tick, not on creation; without this one the stop on frame 1 would not have
  // happened yet.
  stage.tick();
  EXPECT_FALSE(clip->isPlaying()) << "frame 1 says stop";
  clip->gotoAndStop(3);
  // The tween runs over the child's own range, from x 0 on frame 2 to x 10 on frame 3. A direct
  // jump must place the child as if the frames had been played.
  EXPECT_EQ(clip->child("later")->x, 10);
}

// Each case must give no library and an error containing the fragment beside it. Only a fragment
// is compared, so the rest of the wording may change. Children are counted from 1 in the messages.
TEST_F(ArtLibraryFiles, MistakesAreReportedWithWhereTheyAre) {
  struct Case {
    const char* json;
    const char* says;
  } cases[] = {
      {R"({"symbols": {"a": {"children": [{"symbol": "b"}]}}})", "unknown symbol \"b\""},
      {R"({"symbols": {"a": {"children": [{"symbol": "b"}]}, "b": {"children": [{"symbol": "a"}]}}})",
       "contains itself"},
      {R"({"symbols": {"a": {"actions": {"1": "jump"}}}})", "symbol \"a\", frame 1: unknown action"},
      {R"({"symbols": {"a": {"actions": {"x": "stop"}}}})", "not a frame number"},
      {R"({"symbols": {"a": {"children": [{"drawing": "dot.svg", "colour": 1}]}}})", "child 1: unknown key"},
      {R"({"symbols": {"a": {"children": [{"drawing": "gone.svg"}]}}})", "cannot read drawing"},
      {R"({"symbols": {"a": {"children": [{"drawing": "dot.svg", "frames": [3, 2]}]}}})", "bad frame range"},
      {R"({"symbols": {"a": {"children": [{"drawing": "dot.svg", "symbol": "a"}]}}})", "either"},
      {R"({"symbols": {"a": {"children": [{"drawing": "dot.svg", "tint": "red"}]}}})", "#rrggbb"},
      {R"({"symbols": {"a": {"frames": 0}}})", "at least 1"},
      {R"({"symbols": {"a": {"frames": "two"}}})", "type"},
      {R"({"symbols": {"a": )", "parse error"},
      {R"({"scenes": {}})", "unknown key"},
  };
  for (const Case& c : cases) {
    const ArtLibrary::Loaded loaded = parse(c.json);
    EXPECT_FALSE(loaded.library) << c.json;
    EXPECT_NE(loaded.error.find(c.says), std::string::npos) << c.json << " said: " << loaded.error;
  }
}

// Percentages say nothing about the size, so the view box decides there. Its last two numbers are
// already width and height: "-5 -5 10 20" gives 10 by 20, with the origin ignored. Centimetres
// without a view box are refused.
TEST(SvgSize, ReadsWidthAndHeightOrTheViewBox) {
  struct Case {
    const char* svg;
    bool ok;
    double width, height;
  } cases[] = {
      {R"(<?xml version="1.0"?><svg width="40" height="30">)", true, 40, 30},
      {R"(<svg height='12.5px' width='8px' >)", true, 8, 12.5},
      {R"(<svg width="100%" height="100%" viewBox="0 0 64 48">)", true, 64, 48},
      {R"(<svg viewBox="-5 -5 10 20"/>)", true, 10, 20},
      {R"(<svg width="2cm" height="1cm">)", false, 0, 0},
      {R"(<svg>)", false, 0, 0},
      {R"(<html>)", false, 0, 0},
  };
  for (const Case& c : cases) {
    double w = 0, h = 0;
    EXPECT_EQ(svgSize(c.svg, w, h), c.ok) << c.svg;
    // For refused text the expected width and height are only placeholders, so they are not
    // compared.
    if (c.ok) {
      EXPECT_EQ(w, c.width) << c.svg;
      EXPECT_EQ(h, c.height) << c.svg;
    }
  }
}

TEST(ArtLibrary, DemoSceneLoads) {
  const ArtLibrary::Loaded loaded = ArtLibrary::load(TRACKPLAY_SOURCE_DIR "/art/demo/demo.json");
  // An assertion rather than an expectation, because the next line dereferences the library.
  ASSERT_TRUE(loaded.library) << loaded.error;
  EXPECT_TRUE(loaded.library->create("main")->child("playbutton"));
}

}  // namespace
}  // namespace trackplay::platform
