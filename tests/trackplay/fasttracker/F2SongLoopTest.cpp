// Where an XM song ends: at the end of its order list, or where it starts to repeat itself.
#include "F2Harness.h"

namespace trackplay::test {
namespace {

constexpr int ROW = 6 * 882;  // frames of a row at the header's speed 6 and tempo 125

constexpr int JUMP = F2Player::FX_POSITION_JUMP, BREAK = F2Player::FX_PATTERN_BREAK,
              EXTENDED = F2Player::FX_EXTENDED_EFFECTS;

F2Row FX(int effect, int param) { return F2Row{0, 0, 0, effect, param}; }

struct Cell {
  int row, channel;
  F2Row cell;
};

// Two channels; three order positions playing patterns 0, 1 and 2 of four rows each. Each pattern holds
// a speed command on its last row, as a pattern without a single entry would play 64 rows.
XmModule threePatterns(std::vector<Cell> pattern0, std::vector<Cell> pattern1, std::vector<Cell> pattern2) {
  XmModule module;
  module.channels = 2;
  module.orders = {0, 1, 2};
  module.patterns.clear();
  for (const auto& cells : {pattern0, pattern1, pattern2}) {
    std::vector<F2Row> rows(4 * 2);
    rows[3 * 2] = FX(F2Player::FX_SET_SPEED, 6);
    for (const Cell& c : cells) rows[static_cast<size_t>(c.row * 2 + c.channel)] = c.cell;
    module.patterns.push_back(rowsOf(rows, 4));
  }
  return module;
}

TEST(F2SongLoop, APassEndsWhereTheSongStartsToRepeat) {
  XmModule revisits = threePatterns({}, {}, {});
  revisits.orders = {0, 0, 0};
  XmModule restarts = threePatterns({}, {}, {});
  restarts.restart = 1;
  XmModule jumpsPastTheEnd = threePatterns({}, {}, {{0, 0, FX(JUMP, 0x10)}, {0, 1, FX(BREAK, 0x01)}});
  jumpsPastTheEnd.restart = 1;
  const struct {
    const char* name;
    XmModule module;
    int rows;
  } cases[] = {
      {"a jump back ends the pass with the row that jumps", threePatterns({}, {{1, 0, FX(JUMP, 0)}}, {}),
       4 + 2},
      {"a break into a row already played, after a jump back",
       threePatterns({}, {}, {{2, 0, FX(JUMP, 1)}, {2, 1, FX(BREAK, 0x02)}}), 8 + 3},
      {"a jump forward skips rows and is no loop", threePatterns({{0, 1, FX(JUMP, 2)}}, {}, {}), 1 + 4},
      // A pattern loop that has jumped back also makes the next order position begin at its row.
      {"a pattern loop repeats rows within the pass",
       threePatterns({}, {{1, 1, FX(EXTENDED, 0x60)}, {3, 1, FX(EXTENDED, 0x62)}}, {}), 4 + (4 + 2 * 3) + 3},
      {"a pattern loop, then a jump back to the row before it",
       threePatterns({{1, 0, FX(EXTENDED, 0x60)}, {2, 0, FX(EXTENDED, 0x61)}}, {{1, 0, FX(JUMP, 0)}}, {}),
       6 + 1},
      {"a pattern delay lengthens its row within the pass",
       threePatterns({{0, 0, FX(EXTENDED, 0xE3)}}, {}, {}), 12 + 3},
      {"an order list that plays a pattern twice", revisits, 12},
      {"the end of the order list ends the song, whatever its restart position", restarts, 12},
      {"a jump past the end goes on at the restart position, which has played", jumpsPastTheEnd, 8 + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    F2Player player;
    ByteStream stream = c.module.stream();
    ASSERT_NE(player.load(stream), 0);
    for (int playback = 1; playback <= 2; ++playback) {
      const Rendered rendered = render(player, 1000LL * ROW);
      EXPECT_TRUE(rendered.ended);
      EXPECT_EQ(rendered.frames, c.rows * static_cast<long long>(ROW)) << "playback " << playback;
    }
  }
}

TEST(F2SongLoop, ALoopingSongPlaysOnAndFindsEachPass) {
  // The first pass plays 4 + 4 + 2 rows; every later one starts at order position 1: 4 + 2 rows.
  XmModule module = threePatterns({}, {}, {{1, 0, FX(JUMP, 1)}});
  F2Player player;
  ByteStream stream = module.stream();
  ASSERT_NE(player.load(stream), 0);
  player.loopSong = 1;
  auto output = std::make_shared<OfflineOutput>();
  player.play(output);
  while (output->framesRendered() < 13 * ROW) output->pull();
  EXPECT_TRUE(output->isRunning());
  player.loopSong = 0;
  while (output->isRunning()) output->pull();
  EXPECT_EQ(output->framesRendered(), 16 * ROW);
}

}  // namespace
}  // namespace trackplay::test
