/*
 * Exercises the small services around the player: seeded random numbers, in-memory assets, the
 * device object, scripted input, command-line options and the box blur. The tests share no mutable
 * state and build their own objects, so their order does not matter. For scripted input, text is
 * first parsed into commands, and a command that names a clip is then aimed at a point with the
 * help of the stage. The blur tests start from one small row of RGBA pixels and read back its
 * alpha bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/AppOptions.h"
#include "platform/app/Device.h"
#include "platform/app/EmbeddedAsset.h"
#include "platform/app/InputScript.h"
#include "platform/app/Random.h"
#include "platform/clip/Stage.h"
#include "platform/sdl/BoxBlur.h"

namespace trackplay::platform {
namespace {

// a and b walk in lockstep from one seed. The mean of 20000 uniform draws typically strays by
// about 0.002, so the 0.01 tolerance is roughly five standard errors.
TEST(Random, StaysInTheUnitIntervalAndRepeatsForASeed) {
  Random a(42), b(42), c(43);
  double sum = 0;
  bool differs = false;
  for (int i = 0; i < 20000; ++i) {
    const double r = a.next();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    ASSERT_EQ(r, b.next());
    // The short circuit stops drawing from c once a difference has been seen; one unequal pair is
    // enough.
    differs = differs || r != c.next();
    sum += r;
  }
  EXPECT_TRUE(differs);
  EXPECT_NEAR(sum / 20000, 0.5, 0.01);
  a.seed(7);
  b.seed(7);
  EXPECT_EQ(a.next(), b.next());
}

TEST(EmbeddedAsset, EveryUseGetsItsOwnCopy) {
  static const unsigned char BYTES[] = {'M', '.', 'K', '.'};
  const EmbeddedAsset asset(BYTES, sizeof BYTES);
  ByteStream first = asset.stream();
  first.data[0] = 'X';
  // Both the bytes and the read position of the first stream are changed, so a shared buffer or a
  // shared cursor would show up in the second.
  first.position(3);
  const ByteStream second = asset.stream();
  EXPECT_EQ(second.data, (std::vector<uint8_t>{'M', '.', 'K', '.'}));
  EXPECT_EQ(second.position(), 0);
  EXPECT_EQ(BYTES[0], 'M');
}

TEST(Device, OpeningAPageThatFailsIsLoggedAndNothingMore) {
  Device d;
  std::vector<std::string> logged, opened;
  d.logger([&](const std::string& m) { logged.push_back(m); });
  d.openUrl("https://example.org/a");  // no opener installed yet
  d.urlOpener([&](const std::string& url, std::string& error) {
    opened.push_back(url);
    // The text is set on success too, so the total of two log entries shows that the return value,
    // not the error string, decides whether something is logged.
    error = "no browser";
    return url.find("fail") == std::string::npos;
  });
  d.openUrl("https://example.org/b");
  d.openUrl("https://example.org/fail");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/b", "https://example.org/fail"}));
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("https://example.org/a"), std::string::npos);
  EXPECT_NE(logged[1].find("no browser"), std::string::npos);

  EXPECT_FALSE(d.exitRequested());
  d.exit();
  EXPECT_TRUE(d.exitRequested());
  EXPECT_EQ(d.architecture(), Device::buildArchitecture());
  d.architecture("ARM");
  EXPECT_EQ(d.architecture(), "ARM");
}

TEST(InputScript, ReadsTimedCommandsInFrameOrder) {
  const auto parsed = InputScript::parse(
      "# a tour\n"
      "at 300 shot out.png\n"
      "\n"
      "at 210 tap playgame\n"
      "at 210 tap 480 320.5\n"
      "at 215 press boton1\n"
      "at 216 release 10 20\n"
      "at 217 move 1 2\n"
      "at 400 key back\n"
      "at 401 deactivate\n"
      "at 402 activate\n"
      "at 500 quit\n");
  ASSERT_EQ(parsed.error, "");
  using Kind = ScriptCommand::Kind;
  const auto& list = parsed.script.commands();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0].kind, Kind::Tap);
  EXPECT_EQ(list[0].argument, "playgame");
  EXPECT_EQ(list[0].line, 4);
  EXPECT_EQ(list[1].point->y, 320.5);
  EXPECT_EQ(list[6].kind, Kind::Key);
  EXPECT_EQ(list[6].argument, "back");
  EXPECT_EQ(list[9].kind, Kind::Quit);
  const auto due = parsed.script.due(210);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_TRUE(due[1].point);
  // The frame must match exactly: commands for 210 are not handed out late at 211.
  EXPECT_TRUE(parsed.script.due(211).empty());
}

TEST(InputScript, RejectsLinesItCannotFollow) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"at 10 tap\n", "line 1: expected one argument"},
      {"at 10 fly away\n", "unknown command \"fly\""},
      {"tap playgame\n", "expected \"at FRAME"},
      {"at x tap a\n", "expected \"at FRAME"},
      {"at 1 quit\nat 2 quit now\n", "line 2: unexpected \"now\""},
      {"at 3 tap 1 two\n", "two coordinates"},
      {"at 3 shot\n", "expected one argument"},
  };
  // Messages are matched by substring, so wording around the quoted part may change without
  // breaking the test.
  for (const Case& c : cases) {
    const std::string error = InputScript::parse(c.text).error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " said: " << error;
  }
}

TEST(InputScript, AimsAtTheMiddleOfANamedClip) {
  Stage stage;
  auto drawing = std::make_shared<Drawing>(Drawing{"b.svg", 100, 40});
  auto button = stage.addChild(std::make_shared<Clip>());
  button->name = "playgame";
  button->x = 200;
  button->y = 300;
  button->addChild(std::make_shared<Clip>(drawing));
  // The command carries no point, so the position has to come from looking up the name on the
  // stage.
  ScriptCommand tap{210, ScriptCommand::Kind::Tap, "playgame", std::nullopt, 1};
  const auto at = InputScript::aim(tap, stage);
  ASSERT_TRUE(at);
  // The button stands at (200, 300) and shows a 100 x 40 drawing, so its middle is (200 + 50, 300
  // + 20).
  EXPECT_EQ(at->x, 250);
  EXPECT_EQ(at->y, 320);
  tap.argument = "absent";
  EXPECT_FALSE(InputScript::aim(tap, stage));
}

TEST(AppOptions, SplitsRuntimeOptionsFromTheProgramsOwn) {
  const char* argv[] = {"game",   "--headless", "song.mod", "--script", "s.txt",
                        "--arch", "ARM",        "--seed",   "9"};
  // song.mod sits between two options and still comes out as the program's own argument, while
  // argv[0] is left out.
  const AppOptions o = AppOptions::parse(9, argv);
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.architecture, "ARM");
  EXPECT_EQ(o.seed, 9u);
  EXPECT_EQ(o.arguments, std::vector<std::string>{"song.mod"});

  // An option at the end without its value, and a seed that is not a number, must each set error.
  const char* missing[] = {"game", "--script"};
  EXPECT_NE(AppOptions::parse(2, missing).error, "");
  const char* badSeed[] = {"game", "--seed", "soon"};
  EXPECT_NE(AppOptions::parse(3, badSeed).error, "");
}

// One opaque white pixel in the middle of a transparent row of five.
std::vector<uint8_t> dotRow() {
  std::vector<uint8_t> row(5 * 4, 0);
  // At four bytes per pixel, the middle pixel (index 2) starts at byte 8.
  std::fill_n(row.begin() + 8, 4, uint8_t{255});
  return row;
}

TEST(BoxBlur, SpreadsAlongTheAxesItIsGivenWithFractionalWidths) {
  struct Case {
    double size;
    std::vector<int> alphas;
  } cases[] = {
      {1, {0, 0, 255, 0, 0}},    // no blur
      {3, {0, 85, 85, 85, 0}},   // a whole box of three
      {2, {0, 64, 128, 64, 0}},  // half-weight outer taps: 0.5 1 0.5 over 2
      {5, {51, 51, 51, 51, 51}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> row = dotRow();
    // At size 3 the dot spreads as 255 / 3 = 85. At size 2 the centre gets 127.5 and its
    // neighbours 63.75, which round to 128 and 64.
    boxBlur(row, 5, 1, c.size, 1, 1);
    std::vector<int> alphas;
    for (int i = 0; i < 5; ++i) alphas.push_back(row[i * 4 + 3]);
    EXPECT_EQ(alphas, c.alphas) << "size " << c.size;
  }
}

TEST(BoxBlur, EdgesFadeAsIfTransparentPixelsLayBeyondThem) {
  std::vector<uint8_t> row = dotRow();
  boxBlur(row, 5, 1, 1, 3, 2);  // a single row blurred up and down loses two thirds each pass
  // 255 falls to 85 after the first pass and to 28.3 after the second.
  EXPECT_EQ(row[2 * 4 + 3], 28);
}

TEST(BoxBlur, UnpremultiplyRestoresTheColourOfFadedPixels) {
  std::vector<uint8_t> px = {50, 25, 0, 100, 7, 7, 7, 0};
  // Colours are scaled by 255 / alpha and truncated: 50 * 255 / 100 = 127.5 gives 127. The second
  // pixel has alpha 0, which cannot be divided by, and stays as it is.
  unpremultiply(px);
  EXPECT_EQ(px, (std::vector<uint8_t>{127, 63, 0, 100, 7, 7, 7, 0}));
}

}  // namespace
}  // namespace trackplay::platform
