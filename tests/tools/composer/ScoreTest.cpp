/*
 * Feeds score text to the parser and checks the parsed score, the reported errors and the module
 * composed from it. The parser's error cases start from one valid score and swap a single line, so
 * the line numbers in that score matter to every case. The composer tests write their own short
 * scores and look at the resulting cells, pattern numbers and playing time. Composing is done only
 * after the parse is asserted to be free of errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Compose.h"
#include "Score.h"

namespace composer {
namespace {

// Every line gets its newline, the last one too, so an index in the vector plus one is the line
// number the parser counts.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A complete score; the error cases below replace one of its lines.
std::vector<std::string> validLines() {
  // Inserting or removing a line here shifts the numbers used by the error cases, which is why
  // each line carries its number.
  return {
      "title \"tiny\"",                                  // 1
      "channels one two three four",                     // 2
      "instrument lead pulse volume 40",                 // 3
      "instrument kick kick volume 60",                  // 4
      "phrase tune lead",                                // 5
      "  C-2:16 | E-2:16 | G-2:16 | C-3:8+arp47 ^:8 |",  // 6
      "end",                                             // 7
      "phrase drums",                                    // 8
      "  kick:4 kick:4 kick:4 kick:4 |",                 // 9
      "end",                                             // 10
      "pattern first",                                   // 11
      "  one tune",                                      // 12
      "  two drums*4",                                   // 13
      "end",                                             // 14
      "order first*2",                                   // 15
  };
}

TEST(ScoreParser, AcceptsTheValidScore) {
  const ParsedScore parsed = parseScore(joinLines(validLines()));
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().line << ": " << parsed.errors.front().message;
  EXPECT_EQ(parsed.score.title, "tiny");
  ASSERT_EQ(parsed.score.phrases.size(), 2u);
  // The steps add up to 16 + 16 + 16 + 8 + 8 = 64 rows, a whole pattern.
  EXPECT_EQ(parsed.score.phrases[0].rows, 64);
  // Four steps of 4 rows; the pattern repeats this phrase four times to fill its 64 rows.
  EXPECT_EQ(parsed.score.phrases[1].rows, 16);
  // The order line's "first*2" is expanded into two positions that play the same pattern.
  EXPECT_EQ(parsed.score.order, (std::vector<int>{0, 0}));
}

TEST(ScoreParser, ReportsEachMistakeAtItsLine) {
  struct Case {
    // The line to replace, counted from 1. It differs from reportedLine when the mistake only
    // shows later, as with a missing "end" that is reported at the phrase's opening line.
    int line;
    std::string replacement;
    int reportedLine;
    std::string message;
  };
  // The numbers in the messages follow from the replaced text: steps of 16 and 15 put a bar line
  // after 31 rows, "drums*3" gives 3 * 16 = 48 rows, and "first*100 first*29" asks for 129
  // positions, one too many.
  const std::vector<Case> cases = {
      {1, "title tiny", 1, "double quotes"},
      {1, "title \"a title longer than twenty\"", 1, "more than 20"},
      {1, "tempo 125", 1, "unknown statement 'tempo'"},
      {1, "speed 32", 1, "1 to 31"},
      {2, "channels one two three", 2, "usage: channels"},
      {2, "channels one two two four", 2, "different names"},
      {3, "instrument lead flute volume 40", 3, "unknown voice 'flute'"},
      {3, "instrument lead pulse volume 65", 3, "usage: instrument"},
      {3, "instrument C-2 pulse volume 40", 3, "not a new name"},
      {3, "instrument lead+1 pulse volume 40", 3, "not a new name"},
      {5, "phrase tune*2 lead", 5, "not a new name"},
      {11, "pattern 1st", 11, "not a new name"},
      {4, "instrument kick kick volume 60 note H-2", 4, "usage: instrument"},
      {5, "phrase tune bass", 5, "'bass' is not declared"},
      {6, "  C-2:16 | E-2:16 | G-2:16 | H-3:16 |", 6, "'H-3' is neither a note"},
      {6, "  C-2:16 | E-2:15 | G-2:17 | C-3:16 |", 6, "bar line after 31 rows"},
      {6, "  C-2:16 | E-2:16 | G-2:16 | C-3:65 |", 6, "a length is written once"},
      {6, "  C-2:16 | E-2:16 | G-2:16 | C-3:8:8 |", 6, "a length is written once"},
      {6, "  C-2:16 | E-2:16 | G-2:16 | C-3:16+arp47+vol3 |", 6, "one effect per step"},
      {6, "  C-2:16 | E-2:16 | G-2:16 | C-3:16+arp00 |", 6, "one effect per step"},
      {6, "  C-2:16 | E-2:16 | G-2:16 | C-3:16+vol65 |", 6, "one effect per step"},
      {6, "  C-2:16 | E-2:16 | G-2:16 | C-3:8 ^:8+vol3 |", 6, "a silence takes no effect"},
      {6, "  C-2:16 | E-2:16 | G-2:16 | C-3:16 | @snare", 6, "'snare' is not declared"},
      {9, "  kick:4 kick:4 kick:4 C-2:4 |", 9, "has no instrument"},
      {10, "", 8, "this block has no 'end'"},  // reported where the phrase opens
      {12, "  five tune", 12, "'five' is not one of the channels"},
      {12, "  one melody", 12, "'melody' is not a phrase"},
      {13, "  two drums*3", 13, "has 48 rows; a pattern has 64"},
      {13, "  one drums*4", 13, "channel 'one' is given twice"},
      {14, "end end", 14, "usage"},
      {15, "order first second", 15, "'second' is not a pattern"},
      {15, "order first*100 first*29", 15, "1 to 128"},
      {15, "", 15, "the score has no 'order' line"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = validLines();
    lines[c.line - 1] = c.replacement;
    const ParsedScore parsed = parseScore(joinLines(lines));
    ASSERT_FALSE(parsed.errors.empty()) << c.replacement;
    // One broken line can make later lines fail as well, for instance when a name they use is no
    // longer declared, so only the first error is compared.
    const ScoreError& first = parsed.errors.front();
    EXPECT_EQ(first.line, c.reportedLine) << c.replacement << " -> " << first.message;
    EXPECT_NE(first.message.find(c.message), std::string::npos) << c.replacement << " -> " << first.message;
  }
}

TEST(ScoreParser, GoesOnAfterAnErrorAndCountsCommentAndBlankLines) {
  const ParsedScore parsed = parseScore(
      "# a comment line\n"
      "\n"
      "channels a b c d   # four voices\n"
      "instrument lead pulse volume 99\n"
      "bogus\n");
  ASSERT_EQ(parsed.errors.size(), 3u);
  EXPECT_EQ(parsed.errors[0].line, 4);
  EXPECT_EQ(parsed.errors[1].line, 5);
  // The missing order is only known once the whole text has been read, so it comes last.
  EXPECT_NE(parsed.errors[2].message.find("no 'order'"), std::string::npos);
}

// The steps of "tune" last 4, 2, 2, 2, 2 and 52 rows, so they start on rows 0, 4, 6, 8, 10 and 12.
// The row numbers checked below come from this.
TEST(Composer, WritesStepsIntoCellsAndNumbersPatternsByFirstUse) {
  const ParsedScore parsed = parseScore(
      "speed 4\n"
      "channels a b c d\n"
      "instrument lead pulse volume 40\n"
      "instrument tom kick volume 60 note C-3\n"
      "phrase tune lead\n"
      "  C-2:4+arp47 C#2:2+vol20 ^:2 tom:2 .:2+fade3 D-2:52+vib52\n"
      "end\n"
      "phrase rest\n"
      "  .:64\n"
      "end\n"
      "pattern quiet\n"
      "  b rest\n"
      "end\n"
      "pattern busy\n"
      "  a tune\n"
      "end\n"
      "order busy quiet busy\n");
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().line << ": " << parsed.errors.front().message;
  const Module module = compose(parsed.score);

  // "quiet" is declared first but "busy" is played first, so "busy" becomes pattern 0.
  EXPECT_EQ(module.order, (std::vector<int>{0, 1, 0}));
  ASSERT_EQ(module.patterns.size(), 2u);
  ASSERT_EQ(module.samples.size(), 2u);
  const ModPattern& busy = module.patterns[0];
  const auto cell = [&](int row) { return busy[row][0]; };

  // A held effect repeats on every row of its note; the note itself is written once.
  EXPECT_EQ(cell(0).sample, 1);
  EXPECT_EQ(cell(0).period, 428);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(cell(row).param, 0x47) << row;
  // A period of 0 marks a row that starts no new note.
  EXPECT_EQ(cell(1).period, 0);
  // A volume goes on the first row only.
  EXPECT_EQ(cell(4).period, 404);
  EXPECT_EQ(cell(4).effect, 0xC);
  EXPECT_EQ(cell(4).param, 20);
  EXPECT_EQ(cell(5).effect, 0);
  // Silence is a volume of 0.
  EXPECT_EQ(cell(6).sample, 0);
  EXPECT_EQ(cell(6).effect, 0xC);
  EXPECT_EQ(cell(6).param, 0);
  // An instrument's name plays its own note.
  EXPECT_EQ(cell(8).sample, 2);
  // The "tom" step names no pitch; its period comes from the C-3 in the instrument's declaration.
  EXPECT_EQ(cell(8).period, 214);
  // A held effect on '.' works on what is sounding.
  EXPECT_EQ(cell(10).period, 0);
  // Row 11 is the second row of the '.' step, so the fade is repeated there without a note.
  EXPECT_EQ(cell(11).effect, 0xA);
  EXPECT_EQ(cell(11).param, 3);
  // Row 63 is the last of the 52 rows of D-2, so the vibrato has been held to the end of the
  // pattern.
  EXPECT_EQ(cell(63).effect, 0x4);
  EXPECT_EQ(cell(63).param, 0x52);

  // The speed goes into the first channel without an effect on the first row played.
  EXPECT_EQ(busy[0][1].effect, 0xF);
  EXPECT_EQ(busy[0][1].param, 4);
  // Three positions of 64 rows at 4 ticks a row make 768 ticks, or 15.36 seconds at 50 ticks a
  // second.
  EXPECT_DOUBLE_EQ(playingSeconds(module), 3 * 64 * 4 / 50.0);
}

// The speed needs a cell without an effect on the first row, and here the arpeggio takes that cell
// in all four channels.
TEST(Composer, NeedsRoomOnTheFirstRowForASpeedOtherThanSix) {
  std::string text =
      "speed 3\n"
      "channels a b c d\n"
      "instrument lead pulse volume 40\n"
      "phrase tune lead\n"
      "  C-2:64+arp47\n"
      "end\n"
      "pattern full\n"
      "  a tune\n  b tune\n  c tune\n  d tune\n"
      "end\n"
      "order full\n";
  const ParsedScore parsed = parseScore(text);
  ASSERT_EQ(parsed.errors.size(), 1u);
  EXPECT_EQ(parsed.errors[0].line, 13);
  EXPECT_NE(parsed.errors[0].message.find("set the speed"), std::string::npos);
}

}  // namespace
}  // namespace composer
