/*
 * Checks in which order the XM player reaches rows and how long each one lasts, on modules built
 * in memory. Songs whose length matters are loaded as a stream and rendered to their end, so the
 * frame count is the result. The other songs go into a SteppedPlayer that runs tick by tick,
 * either to list the rows reached or to read voices and channels at a chosen tick. The last test
 * reads the player's lookup tables and loads nothing. Modules begin as XmModule's defaults: one
 * channel, one order position, speed 6, tempo 125 and an instrument at volume 48.
 */
#include <utility>

#include "F2Harness.h"

namespace trackplay::test {
namespace {

// 44100 * 2.5 / tempo with the fraction dropped: 110250 / 125 = 882, and for tempo 0x20 110250 /
// 32 gives 3445.
constexpr int TICK = 882;  // frames of a tick at tempo 125
constexpr int ROW = 6 * TICK;

F2Row FX(int effect, int param, int volume = 0) { return F2Row{0, 0, volume, effect, param}; }

// The order position and row at each of the next rows' starts.
std::vector<std::pair<int, int>> rowStarts(SteppedPlayer& player, int rows) {
  std::vector<std::pair<int, int>> starts;
  while (static_cast<int>(starts.size()) < rows) {
    // Read before the step: 0 means that the coming tick starts a row, and only once it has run do
    // order and position tell which row that is. position counts cells, hence the division by the
    // channels: cell 20 of two channels is row 10.
    const bool rowStart = player.tick == 0;
    player.run(1);
    if (rowStart) starts.emplace_back(player.order, player.position / player.channels);
  }
  return starts;
}

// A pattern of the given rows that holds one entry, so that it keeps its length.
XmPattern shortPattern(int rows) { return rowsOf({FX(15, 6)}, rows); }

TEST(F2Sequencer, SongLengthInFrames) {
  // Has one row of its own, so the row counts tell it from a position without a pattern: orders 0,
  // 1, 2 over two of these give 1 + 1 + 64 = 66 rows.
  XmPattern missing = shortPattern(1);
  XmPattern noData = shortPattern(3);
  noData.noData = true;
  const struct {
    const char* name;
    std::vector<int> orders;
    std::vector<XmPattern> patterns;
    long long frames;
  } cases[] = {
      {"speed 6 at tempo 125: rows of 6 ticks of 882 frames", {0}, {shortPattern(4)}, 4 * ROW},
      {"patterns the file lacks play 64 empty rows", {0, 1, 2}, {missing, missing}, 66 * ROW},
      {"an order list 3, 2 with two patterns", {3, 2}, {missing, missing}, 128 * ROW},
      {"a pattern without a single entry plays 64 rows, whatever its length",
       {0, 1, 2},
       {rowsOf({}, 0), rowsOf({}, 2), rowsOf({}, 100)},
       3 * 64 * ROW},
      {"so does one whose packed data are left out", {0}, {noData}, 64 * ROW},
      {"D00 at the last order position ends the song with its row",
       {0},
       {rowsOf({F2Row{}, F2Row{}, FX(13, 0)})},
       3 * ROW},
      {"a jump past the end plays one row of each order position left",
       {0, 0, 0},
       {rowsOf({FX(11, 0x10)}, 4)},
       3 * ROW},
      {"F1F makes a row 31 ticks long", {0}, {rowsOf({FX(15, 0x1F)}, 1)}, 31 * TICK},
      {"F20 makes a tick 3445 frames long", {0}, {rowsOf({FX(15, 0x20)}, 1)}, 6 * 3445},
      {"F00 halts the song after its tick", {0}, {rowsOf({F2Row{}, FX(15, 0)}, 4)}, ROW + TICK},
      {"EE2 makes the row 18 ticks long", {0}, {rowsOf({FX(14, 0xE2)}, 1)}, 18 * TICK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XmModule module;
    module.orders = c.orders;
    module.patterns = c.patterns;
    F2Player player;
    ByteStream stream = module.stream();
    ASSERT_NE(player.load(stream), 0);
    // 6400 rows' worth of frames, against 192 rows in the longest case, so a song that runs on too
    // long still shows its wrong length.
    const Rendered rendered = render(player, 100 * 64 * ROW);
    EXPECT_TRUE(rendered.ended);
    EXPECT_EQ(rendered.frames, c.frames);
  }
}

TEST(F2Sequencer, TheOtherTicksOfAPatternDelayRunTheirEffects) {
  XmModule module;
  module.patterns = {rowsOf({F2Row{C4, 1, 0x61, 14, 0xE2}})};
  SteppedPlayer player;
  ASSERT_NE(player.load(module), 0);
  player.run(18);
  // Volume column 0x61 slides down by 1 on each tick but the first of the whole 18-tick row: 17
  // steps. Had each repeat of the row skipped its own first tick, there would be only 15.
  EXPECT_EQ(player.voice().volume, 48 - 17);
}

TEST(F2Sequencer, JumpsBreaksAndLoops) {
  using Starts = std::vector<std::pair<int, int>>;
  // The cells all lie in row 0, one per channel. A break's parameter is read as two decimal
  // digits, so 0x15 is row 15. Channels are handled in ascending order, and a position jump sets
  // the row back to 0: a break survives only when it comes after the jump.
  const struct {
    const char* name;
    int channels;
    std::vector<F2Row> cells;
    Starts starts;
  } cases[] = {
      {"D15 goes on at row 15 of the next order position", 1, {FX(13, 0x15)}, {{0, 0}, {1, 15}, {1, 16}}},
      {"B03 before D10 in a higher channel", 2, {FX(11, 3), FX(13, 0x10)}, {{0, 0}, {3, 10}}},
      {"D10 before B03 in a higher channel", 2, {FX(13, 0x10), FX(11, 3)}, {{0, 0}, {3, 0}}},
      {"D99 beyond the next pattern's rows plays one empty row",
       1,
       {FX(13, 0x99)},
       {{0, 0}, {1, 99}, {2, 0}}},
      {"a jump past the end with a break in a higher channel goes on at the restart",
       2,
       {FX(11, 0x10), FX(13, 0x01)},
       {{0, 0}, {0, 1}, {1, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XmModule module;
    module.channels = c.channels;
    module.orders = {0, 0, 0, 0, 0};
    module.patterns = {rowsOf(c.cells)};
    SteppedPlayer player;
    ASSERT_NE(player.load(module), 0);
    EXPECT_EQ(rowStarts(player, static_cast<int>(c.starts.size())), c.starts);
  }
}

TEST(F2Sequencer, PatternLoops) {
  XmModule module;
  module.orders = {0, 0, 1, 1};
  std::vector<F2Row> cells(20);
  cells[4] = FX(14, 0x60);
  cells[8] = FX(14, 0x62);
  cells[16] = FX(14, 0x60);
  module.patterns = {rowsOf(cells, 20), shortPattern(6)};
  SteppedPlayer player;
  ASSERT_NE(player.load(module), 0);
  // 30 rows of pattern 0 with its two repeats, 26 of its second playing, then 2 and 6 of the short
  // pattern.
  const auto starts = rowStarts(player, 64);
  std::vector<std::pair<int, int>> expected;
  const std::vector<int> looped = {0, 1, 2, 3, 4, 5,  6,  7,  8,  4,  5,  6,  7,  8,  4,
                                   5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  for (int row : looped) expected.emplace_back(0, row);
  // The loop's jump to row 4 leaves it as the row where the next pattern begins; the loop start of
  // row 16, which no jump follows, does not. Once used, the row is forgotten.
  for (size_t i = 4; i < looped.size(); ++i) expected.emplace_back(1, looped[i]);
  // The second playing of pattern 0 loops back as well, so row 4 carries over once more and leaves
  // two rows of a six-row pattern. No loop jumps there, so the last position begins at row 0.
  for (int row : {4, 5}) expected.emplace_back(2, row);
  for (int row : {0, 1, 2, 3, 4, 5}) expected.emplace_back(3, row);
  EXPECT_EQ(starts, expected);
}

TEST(F2Sequencer, ALoopingSongStartsOverAsItFirstBegan) {
  XmModule module;
  module.orders = {0, 1};
  module.patterns = {shortPattern(2), rowsOf({FX(13, 0)}, 2)};
  SteppedPlayer player;
  ASSERT_NE(player.load(module), 0);
  player.loopSong = 1;
  // Two full passes of three rows and the start of a third; the break to row 0 ends the second
  // pattern after one row.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 0}, {0, 0}};
  EXPECT_EQ(rowStarts(player, 7), expected);
  EXPECT_EQ(player.mixer->complete(), 0);
}

TEST(F2Sequencer, ABreakAtTheLastOrderPositionGoesOnAtItsRowWhereTheSongRestarts) {
  XmModule module;
  // Row 0 breaks to row 2 of a position past the end, which becomes row 2 of the restart position.
  // That is the last row, so the next pass begins at row 0 again.
  module.patterns = {rowsOf({FX(13, 0x02), F2Row{}, FX(15, 6)}, 3)};
  SteppedPlayer player;
  ASSERT_NE(player.load(module), 0);
  player.loopSong = 1;
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 2}, {0, 0}, {0, 2}};
  EXPECT_EQ(rowStarts(player, 4), expected);
}

TEST(F2Sequencer, GlobalVolumeReachesOtherVoicesAtTheirNextVolumeUpdate) {
  XmModule module;
  module.channels = 2;
  module.patterns = {
      rowsOf({F2Row{C4, 1}, F2Row{C4, 1}, F2Row{0, 0, 0, 16, 0x20}, F2Row{}, F2Row{}, F2Row{0, 0, 0x30}})};
  SteppedPlayer player;
  ASSERT_NE(player.load(module), 0);
  // Six ticks of row 0 and the first of row 1, where channel 0 sets the global volume to 32: its
  // own volume becomes 48 * 32 / 64 = 24, while channel 1 keeps the old scaling.
  player.run(7);
  EXPECT_EQ(player.channel(0).volume, F2Player::VOLUMES[24]);
  EXPECT_EQ(player.channel(1).volume, F2Player::VOLUMES[48]);
  // Reaches the first tick of row 2, where volume column 0x30 sets channel 1 to 0x30 - 0x10 = 32
  // and so brings in the global volume.
  player.run(6);
  EXPECT_EQ(player.channel(1).volume, F2Player::VOLUMES[(32 * 32) >> 6]);
}

TEST(F2Sequencer, PeriodTables) {
  EXPECT_EQ(F2Player::PERIODS[0], 29024);
  EXPECT_EQ(F2Player::PERIODS[49], 1712);
  // Twelve entries are an octave, which halves the period: 29024 / 64 = 453.5 here, 29024 / 128 =
  // 226.75 at 84 and 29024 / 1024 = 28.3 at 120.
  EXPECT_EQ(F2Player::PERIODS[72], 453);  // 453.5: halves go down
  EXPECT_EQ(F2Player::PERIODS[84], 227);
  EXPECT_EQ(F2Player::PERIODS[120], 28);
  EXPECT_EQ(F2Player::amiga(48, 0), 1712);
  // 64 finetune units make a semitone: 32 lies midway between 1712 and 1616, and -64 is the full
  // semitone down to 1814.
  EXPECT_EQ(F2Player::amiga(48, 32), 1664);
  EXPECT_EQ(F2Player::amiga(48, -64), 1814);
  // An arpeggio above the highest note stays on the table.
  EXPECT_EQ(F2Player::amiga(118 + 15, 0), F2Player::amiga(118, 0));
  // Close to sqrt(i / 512), so the centre, 128, would give 0.5 and full deflection 0.70711.
  EXPECT_NEAR(F2Player::PANNING[1], 0.04417, 1e-4);
  EXPECT_NEAR(F2Player::PANNING[192], 0.61237, 1e-4);
  EXPECT_NEAR(F2Player::PANNING[256], 0.70711, 1e-4);
  // A sine of 256 steps and amplitude 64 that goes down first.
  EXPECT_EQ(F2Player::AUTOVIBRATO[1], -2);
  EXPECT_EQ(F2Player::AUTOVIBRATO[64], -64);
  EXPECT_EQ(F2Player::AUTOVIBRATO[192], 64);
}

}  // namespace
}  // namespace trackplay::test
