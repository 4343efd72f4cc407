// BP SoundMon position jumps and where a pass of the song ends. The expected row sequences are what
// the format's own replay code plays for the same modules (rendered on an emulated PAL Amiga and read
// back note by note).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "BpBuilder.h"
#include "trackplay/soundmon/BPPlayer.h"

namespace trackplay {
namespace {

using test::BpInstrument;
using test::BpModule;

constexpr int FIRST_NOTE = 20;  // position p plays note 20 + p
constexpr int TICK = 882;       // frames of a tick
constexpr int ROW = 6 * TICK;

// A song of `positions` positions in which one voice plays note 20 + p on every row of position p and
// voice 1 plays note 1 + r on row r; the commands of position p sit in a pattern of their own on
// another voice (voice 3 unless a case moves them), and the fourth voice rests.
struct JumpSong {
  BpModule module;
  int positions;

  explicit JumpSong(int count, int version = 2, int noteVoice = 0, int commandVoice = 3) : positions(count) {
    module.version = version;
    BpInstrument square;
    square.words = square.loopWords = 4;
    square.data = {100, 100, 100, 100, -100, -100, -100, -100};
    module.instrument(1) = square;
    // Pattern 1 names the rows, 2 is empty, 3 + p is position p's, 3 + count + p holds its commands.
    module.patterns.assign(static_cast<size_t>(2 + 2 * count), {});
    module.positions.assign(static_cast<size_t>(count), {});
    for (int r = 0; r < 16; ++r) module.cell(1, r) = {1 + r, 1, 0, 0};
    const int rest = 5 - noteVoice - commandVoice;  // the voice that is neither, besides voice 1
    for (int p = 0; p < count; ++p) {
      for (int r = 0; r < 16; ++r) module.cell(3 + p, r) = {FIRST_NOTE + p, 1, 0, 0};
      module.step(p, noteVoice).pattern = 3 + p;
      module.step(p, 1).pattern = 1;
      module.step(p, rest).pattern = 2;
      module.step(p, commandVoice).pattern = 3 + count + p;
    }
  }
  JumpSong& command(int position, int row, int effect, int param) {
    module.cell(3 + positions + position, row) = {0, 0, effect, param};
    return *this;
  }
};

// The rows read up to the song's end (at most `limit`), as runs "p:first-last" of the position whose
// note the note voice took and the rows that voice 1 names.
std::string rowsPlayed(const JumpSong& song, int noteVoice = 0, int limit = 1000) {
  BPPlayer player;
  ByteStream bytes = song.module.stream();
  EXPECT_NE(player.load(bytes), 0);
  player.play(std::make_shared<OfflineOutput>());
  std::string rows;
  int lastPosition = -1, lastRow = -1;
  for (int read = 0; read < limit && !player.amiga->complete();) {
    player.process();
    if (player.tick != player.speed) continue;  // no row read on this tick
    ++read;
    const int position = player.voices[static_cast<size_t>(noteVoice)].note - FIRST_NOTE;
    const int row = player.voices[1].note - 1;
    if (position == lastPosition && row == lastRow + 1) {
      rows.erase(rows.rfind('-') + 1);
    } else {
      if (!rows.empty()) rows.push_back(' ');
      rows.append(std::to_string(position)).append(":").append(std::to_string(row)).append("-");
    }
    rows.append(std::to_string(row));
    lastPosition = position;
    lastRow = row;
  }
  return rows;
}

// Frames of one pass, as a render without --loop plays it.
long long passFrames(const JumpSong& song) {
  BPPlayer player;
  ByteStream bytes = song.module.stream();
  EXPECT_NE(player.load(bytes), 0);
  auto output = std::make_shared<OfflineOutput>();
  player.play(output);
  while (output->isRunning() && output->framesRendered() < 20000LL * ROW) output->pull();
  return output->isRunning() ? -1 : output->framesRendered();
}

TEST(BPJumps, TheReplayCodesRowSequences) {
  const struct {
    const char* name;
    std::function<void(JumpSong&)> song;
    int rows;  // rows to follow when the song does not end sooner
    const char* played;
  } cases[] = {
      {"a song's first jump only counts its pass counter down", [](JumpSong& s) { s.command(4, 7, 7, 1); },
       1000, "0:0-15 1:0-15 2:0-15 3:0-15 4:0-15 5:0-15"},
      {"its second jump is taken, and so is the next",
       [](JumpSong& s) { s.command(1, 15, 7, 4).command(4, 5, 7, 2); }, 112,
       "0:0-15 1:0-15 2:0-15 3:0-15 4:0-4 2:5-15 3:0-15 4:0-4 2:5-15"},
      {"command 6 with 3 plays the rows up to the jump three times",
       [](JumpSong& s) { s.command(0, 0, 6, 3).command(3, 7, 7, 1); }, 1000,
       "0:0-15 1:0-15 2:0-15 3:0-6 1:7-15 2:0-15 3:0-6 1:7-15 2:0-15 3:0-15 4:0-15 5:0-15"},
      {"command 6 with 1 plays them once", [](JumpSong& s) { s.command(0, 0, 6, 1).command(3, 7, 7, 1); },
       1000, "0:0-15 1:0-15 2:0-15 3:0-15 4:0-15 5:0-15"},
      {"a jump in row 15 goes on at row 0 of the position after its target",
       [](JumpSong& s) { s.command(0, 0, 6, 2).command(3, 15, 7, 1); }, 1000,
       "0:0-15 1:0-15 2:0-15 3:0-14 1:15-15 2:0-15 3:0-15 4:0-15 5:0-15"},
      {"a jump forward", [](JumpSong& s) { s.command(0, 0, 6, 0).command(1, 7, 7, 3); }, 1000,
       "0:0-15 1:0-6 3:7-15 4:0-15 5:0-15"},
      {"V3 jumps at the row's end to row 0, without counting", [](JumpSong& s) { s.command(1, 7, 7, 4); },
       1000, "0:0-15 1:0-7 4:0-15 5:0-15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JumpSong song(6, std::string(c.name).rfind("V3", 0) == 0 ? 3 : 2);
    c.song(song);
    EXPECT_EQ(rowsPlayed(song, 0, c.rows), c.played);
  }
}

TEST(BPJumps, VoicesReadTheirRowsFromTheLastToTheFirst) {
  // A jump in voice 1 moves voice 0 in its own row, voice 3 only from the next one.
  for (const auto& [noteVoice, played] : {std::pair{0, "0:0-15 1:0-15 2:0-15 3:0-4 1:5-15 2:0-15"},
                                          std::pair{3, "0:0-15 1:0-15 2:0-15 3:0-5 1:6-15 2:0-15"}}) {
    SCOPED_TRACE(noteVoice);
    JumpSong song(6, 2, noteVoice, 2);
    // Voice 1 names the rows; at position 3 its own copy of them holds the jump.
    song.module.patterns.push_back(song.module.patterns[0]);
    const int own = static_cast<int>(song.module.patterns.size());
    song.module.cell(own, 5) = {6, 1, 7, 1};
    song.module.step(3, 1).pattern = own;
    song.command(0, 0, 6, 2);
    EXPECT_EQ(rowsPlayed(song, noteVoice, 80), played);
  }
  // Two speeds in one row: the one of voice 2, read after voice 3, lasts.
  for (const int version : {2, 3}) {
    JumpSong song(3, version, 0, 2);
    song.command(1, 0, 2, 3);
    song.module.patterns.push_back({});
    const int own = static_cast<int>(song.module.patterns.size());
    song.module.cell(own, 0) = {0, 0, 2, 12};
    song.module.step(1, 3).pattern = own;
    EXPECT_EQ(passFrames(song), (16 * 6 + 16 * 3 + 15 * 3 + 1) * TICK) << version;
  }
}

TEST(BPJumps, TheTargetIsTheParametersUnsignedByte) {
  for (const int version : {2, 3}) {
    SCOPED_TRACE(version);
    // Positions 10 to 209 play the patterns of position p % 8: -55 names position 201.
    JumpSong song(10, version);
    for (int p = 10; p < 210; ++p)
      song.module.positions.push_back(song.module.positions[static_cast<size_t>(p % 8)]);
    if (version == 2) song.command(0, 0, 6, 0);
    song.command(5, 7, 7, -55);
    EXPECT_EQ(rowsPlayed(song, 0, 16 * 7), version == 2
                                               ? "0:0-15 1:0-15 2:0-15 3:0-15 4:0-15 5:0-6 1:7-15 2:0-15"
                                               : "0:0-15 1:0-15 2:0-15 3:0-15 4:0-15 5:0-7 1:0-15 2:0-7");
  }
}

TEST(BPSongLoop, APassEndsAtTheLastPositionOrWhereTheSongRepeats) {
  const struct {
    const char* name;
    int version;
    std::function<void(JumpSong&)> song;
    long long rows;  // rows of the pass; the last one sounds for its first tick, as at the song's end
  } cases[] = {
      {"no jump: the last position ends it", 2, [](JumpSong&) {}, 6 * 16},
      {"a V3 jump back repeats the song at once", 3, [](JumpSong& s) { s.command(3, 7, 7, 1); }, 3 * 16 + 8},
      {"jumps with passes left are part of the pass", 2,
       [](JumpSong& s) { s.command(0, 0, 6, 3).command(3, 7, 7, 1); }, 6 * 16 + 2 * (7 + 9 + 16)},
      {"command 6 with 0 leaves 255 passes", 2,
       [](JumpSong& s) { s.command(0, 0, 6, 0).command(3, 15, 7, 1); }, 3 * 16 + 16 + 254 * 32 + 4 * 16},
      {"a counter set again inside the loop repeats the song", 2,
       [](JumpSong& s) { s.command(2, 2, 6, 0).command(4, 7, 7, 1); }, 4 * 16 + 8 + 8 + 3},
      {"a jump beyond the last position ends the song", 2,
       [](JumpSong& s) { s.command(0, 0, 6, 0).command(4, 7, 7, 40); }, 4 * 16 + 8},
      {"so does a V3 jump there", 3, [](JumpSong& s) { s.command(3, 7, 7, -1); }, 3 * 16 + 8},
      {"speed 0 holds the song on its row for good", 2, [](JumpSong& s) { s.command(1, 3, 2, 0); }, 16 + 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JumpSong song(6, c.version);
    c.song(song);
    EXPECT_EQ(passFrames(song), (c.rows - 1) * ROW + TICK);
  }
}

}  // namespace
}  // namespace trackplay
