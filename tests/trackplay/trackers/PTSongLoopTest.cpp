// Where a ProTracker song ends: at the end of its order list, or where it starts to repeat itself.
#include <gtest/gtest.h>

#include <functional>

#include "ModuleBuilder.h"
#include "trackplay/trackers/PTPlayer.h"

namespace trackplay {
namespace {

using testing::ModuleBuilder;

constexpr int ROW = 6 * 882;  // frames of a row at speed 6, tempo 125
constexpr int B = 11, D = 13, E = 14;

// Frames the song plays before its output ends; -1 when it has not ended after 1000 rows.
long long playedFrames(PTPlayer& player) {
  auto output = std::make_shared<OfflineOutput>();
  player.play(output);
  while (output->isRunning() && output->framesRendered() < 1000LL * ROW) output->pull();
  if (output->isRunning()) {
    player.stop();
    return -1;
  }
  return output->framesRendered();
}

TEST(PTSongLoop, APassEndsWhereTheSongStartsToRepeat) {
  // Three positions playing patterns 0, 1 and 2 unless a case says otherwise.
  const struct {
    const char* name;
    std::function<void(ModuleBuilder&)> song;
    int rows;
  } cases[] = {
      {"a jump back ends the pass with the row that jumps",
       [](ModuleBuilder& m) { m.cell(1, 10, 2, 0, 0, B, 0); }, 64 + 11},
      {"a break into a row already played, after a jump back",
       [](ModuleBuilder& m) { m.cell(2, 5, 0, 0, 0, B, 1).cell(2, 5, 1, 0, 0, D, 0x10); }, 128 + 6},
      {"a jump forward skips rows and is no loop", [](ModuleBuilder& m) { m.cell(0, 5, 0, 0, 0, B, 2); },
       6 + 64},
      {"a pattern loop repeats rows within the pass",
       [](ModuleBuilder& m) { m.cell(1, 16, 3, 0, 0, E, 0x60).cell(1, 20, 3, 0, 0, E, 0x62); }, 192 + 2 * 5},
      {"a pattern loop, then a jump back to the row before it",
       [](ModuleBuilder& m) {
         m.cell(0, 2, 0, 0, 0, E, 0x60).cell(0, 4, 0, 0, 0, E, 0x61);
         m.cell(1, 0, 1, 0, 0, B, 0).cell(1, 0, 2, 0, 0, D, 0x01);
       },
       64 + 3 + 1},
      {"a pattern delay repeats its row within the pass",
       [](ModuleBuilder& m) { m.cell(0, 7, 0, 0, 0, E, 0xE3); }, 192 + 3},
      {"an order list that plays a pattern twice", [](ModuleBuilder& m) { m.position(1, 0).position(2, 0); },
       192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleBuilder module(3);
    module.length(3).position(1, 1).position(2, 2);
    c.song(module);
    ByteStream bytes = module.build();
    PTPlayer player;
    ASSERT_NE(player.load(bytes), 0);
    int ends = 0;
    player.addCompleteListener([&ends] { ++ends; });
    EXPECT_EQ(playedFrames(player), c.rows * static_cast<long long>(ROW));
    EXPECT_EQ(playedFrames(player), c.rows * static_cast<long long>(ROW)) << "played again from the start";
    EXPECT_EQ(ends, 2) << "the listeners hear of each end once";
  }
}

TEST(PTSongLoop, ALoopingSongPlaysOnAndFindsEachPass) {
  constexpr long long PASS = (64 + 4) * ROW;
  ModuleBuilder module(2);
  module.length(2).position(1, 1).cell(1, 3, 0, 0, 0, B, 0);
  ByteStream bytes = module.build();
  PTPlayer player;
  ASSERT_NE(player.load(bytes), 0);
  player.loopSong = 1;
  auto output = std::make_shared<OfflineOutput>();
  player.play(output);
  while (output->framesRendered() < PASS + PASS / 2) output->pull();
  EXPECT_TRUE(output->isRunning());
  // Without looping from here on, the song ends where its second pass does.
  player.loopSong = 0;
  while (output->isRunning()) output->pull();
  EXPECT_EQ(output->framesRendered(), 2 * PASS);
}

}  // namespace
}  // namespace trackplay
