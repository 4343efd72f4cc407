// Delta Music 2 rules, driven tick by tick on modules built in code.
#include <gtest/gtest.h>

#include <algorithm>

#include "DeltaBuilders.h"
#include "DeltaRig.h"
#include "trackplay/FileLoader.h"
#include "trackplay/deltamusic/D2Player.h"

namespace trackplay {
namespace {

using testing::D2Instrument;
using testing::D2Module;
using testing::DmRow;
using testing::DmStep;

constexpr int C2 = 49;  // period 428

// File command bytes: the command number + 1.
constexpr int SPEED = 1, BEND_UP = 3, PORTAMENTO = 5, MASTER = 7, ARPEGGIO = 8;

// A voice with an empty list rests, so giving voice 0 alone a list makes it the one voice that
// plays. With a single instrument, the silent sample is samples[1].
D2Module oneNote(const D2Instrument& instrument, DmRow row = DmRow{C2, 0, 0, 0}) {
  D2Module m;
  m.lists[0] = {DmStep{0, 0}};
  m.instruments = {instrument};
  m.rows[0] = row;
  return m;
}

// The first envelope step of 255 reaches its target of 255 at once, so the pitch and waveform
// tests get a sounding voice from the first tick.
D2Instrument loud() {
  D2Instrument i;
  i.volumes = {255, 255, 0};
  return i;
}

struct Song : testing::DeltaRig<D2Player> {
  explicit Song(const D2Module& module) : DeltaRig(module, D2Player::DELTAMUSIC_20) {}
};

TEST(D2Player, PeriodTableHolds1016AndEndsOnItsTopNote) {
  const auto& p = D2Player::PERIODS;
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[33], 1076);
  EXPECT_EQ(p[34], 1016);
  EXPECT_EQ(p[C2], 428);
  EXPECT_EQ(std::count(p.begin() + 71, p.end(), 113), 13);
}

TEST(D2Loader, ReadsListsRowsInstrumentsAndSamples) {
  D2Module m;
  m.lists[0] = {DmStep{0, 0}, DmStep{2, -5}};
  m.lists[2] = {DmStep{1, 3}};
  m.restarts = {1, 0, 7, 0};
  m.oddBytes[1] = 1;
  m.rows.resize(48);
  m.rows[33] = DmRow{60, 1, 8, 0x45};
  D2Instrument synth{.lengthWords = 64, .pitchBend = 300, .synth = 0, .index = 3};
  synth.volumes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  synth.vibratos[14] = 99;
  synth.table[47] = 7;
  D2Instrument sampled{.lengthWords = 8, .loop = 4, .repeatWords = 2, .synth = -1, .index = 2};
  m.instruments = {synth, sampled};
  m.blocks[0] = std::vector<int8_t>(10, 5);
  m.blocks[2] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  m.arpeggios[63][15] = -7;
  ByteStream bytes = m.build();
  D2Player player;
  ASSERT_EQ(player.load(bytes), D2Player::DELTAMUSIC_20);

  // The twelve numbers are three groups of four, one number per voice: the first step of each
  // list, the restart and the length in steps. Voice 2 asks for restart 7 in a list of one step
  // and gets 0; voice 1's single odd byte is less than a step, so its length is 0.
  EXPECT_EQ(player.data, (std::array<int, 12>{0, 2, 2, 3, 1, 0, 0, 0, 2, 0, 1, 0}))
      << "restarts outside their list start it over; an odd byte makes no step";
  ASSERT_EQ(player.tracks.size(), 3u);
  EXPECT_EQ(player.tracks[1].pattern, 32);
  EXPECT_EQ(player.tracks[1].transpose, -5);
  EXPECT_EQ(player.tracks[2].pattern, 16) << "voice 2's list follows voice 1's odd byte";
  EXPECT_EQ(player.tracks[2].transpose, 3);
  ASSERT_EQ(player.patterns.size(), 48u);
  EXPECT_EQ(player.patterns[33].note, 60);
  EXPECT_EQ(player.patterns[33].sample, 1);
  // The file stores a command's number plus one, so 8 becomes command 7 and 0 means no command.
  EXPECT_EQ(player.patterns[33].effect, D2Player::CMD_ARPEGGIO);
  EXPECT_EQ(player.patterns[33].param, 0x45);
  EXPECT_EQ(player.patterns[0].effect, D2Player::CMD_NONE);
  // The 64 tables of 16 entries lie in one array: 63 * 16 + 15 = 1023.
  EXPECT_EQ(player.arpeggios[1023], -7);

  ASSERT_EQ(player.samples.size(), 3u) << "two instruments and the silent one";
  const D2Sample& s = player.samples[0];
  EXPECT_EQ(s.length, 128);
  EXPECT_EQ(s.volumes[14], 15);
  EXPECT_EQ(s.vibratos[14], 99);
  EXPECT_EQ(s.pitchBend, 300);
  EXPECT_EQ(s.synth, 0);
  EXPECT_EQ(s.index, 3);
  EXPECT_EQ(s.table[47], 7);
  EXPECT_EQ(player.amiga->memory[256], 17) << "waveform 1 at 256";
  const D2Sample& t = player.samples[1];
  EXPECT_EQ(t.synth, -1);
  // Two waveforms of 256 bytes fill 0 to 511, and loop offset 4 then gives 516. Block 0 holds ten
  // bytes that neither instrument uses, so finding the 1 to 16 of block 2 here shows that the
  // sample's index picked the right block.
  EXPECT_EQ(t.pointer, 512) << "after the two waveforms";
  EXPECT_EQ(t.length, 16);
  EXPECT_EQ(t.loopPtr, 516);
  EXPECT_EQ(t.repeat, 4);
  EXPECT_EQ(player.amiga->memory[512], 1) << "from sample block 2";
  EXPECT_EQ(player.amiga->memory[527], 16);
  EXPECT_EQ(player.samples[2].pointer, 528);
  EXPECT_EQ(player.samples[2].length, 2);
}

TEST(D2Loader, DeclinesOrEndsBadData) {
  D2Player player;
  ByteStream untagged = oneNote(D2Instrument{}).build();
  // The tag check reads this far into the file, so the cut at 4100 below still passes it and ends
  // in an exception instead of a 0.
  untagged.data[3014] = ',';
  EXPECT_EQ(player.load(untagged), 0);
  ByteStream cut = oneNote(D2Instrument{}).build();
  cut.data.resize(4100);
  EXPECT_THROW(player.load(cut), EndOfDataError);
  D2Module rows = oneNote(D2Instrument{});
  rows.rows[3].instrument = 9;
  ByteStream wild = rows.build();
  ASSERT_EQ(player.load(wild), D2Player::DELTAMUSIC_20);
  EXPECT_EQ(player.patterns[3].sample, 1) << "an instrument beyond the last one plays silence";
}

TEST(D2Player, NoiseRefillsTheFirstWaveformEveryTick) {
  Song song(oneNote(D2Instrument{}));
  const std::vector<int>& memory = song.player->amiga->memory;
  EXPECT_EQ(memory[0], 1) << "the first waveform as loaded";
  song.ticks(1);
  // The noise is a repeatable sequence, so exact bytes can be expected after one tick. It
  // overwrites bytes 0 to 63 of the 256 in waveform 0.
  EXPECT_EQ(std::vector<int>(memory.begin(), memory.begin() + 4), (std::vector<int>{-16, -109, -36, 70}));
  const std::vector<int> first(memory.begin(), memory.begin() + 64);
  song.ticks(1);
  EXPECT_NE(std::vector<int>(memory.begin(), memory.begin() + 64), first);
  EXPECT_EQ(memory[64], 1) << "the rest of the waveform stays";
}

TEST(D2Player, SpeedCommandAndEmptyLists) {
  Song slow(oneNote(D2Instrument{}));
  // patternPos names the next row as soon as a row has been read, so it is 1 up to the sixth tick
  // and 2 on the seventh.
  slow.ticks(6);
  EXPECT_EQ(slow.player->voices[0].patternPos, 1) << "a row lasts speed + 1 ticks";
  slow.ticks(1);
  EXPECT_EQ(slow.player->voices[0].patternPos, 2);
  // The command takes the low nibble of 0x10, which is 0. Delta Music 2 accepts that as a speed,
  // where Delta Music 1 keeps the old one.
  Song fast(oneNote(D2Instrument{}, DmRow{C2, 0, SPEED, 0x10}));
  fast.ticks(5);
  EXPECT_EQ(fast.player->voices[0].patternPos, 5) << "speed 0: a row every tick";
  for (int v = 1; v < 4; ++v) {
    EXPECT_EQ(fast.player->voices[static_cast<size_t>(v)].patternPos, 0);
    EXPECT_EQ(fast.player->amiga->channels[static_cast<size_t>(v)].audena, 0) << "an empty list stays silent";
  }
}

TEST(D2Player, VolumeEnvelopeSegments) {
  D2Instrument i;
  // Triples of step, target and hold, on a scale of 255 that the channel receives divided by 4.
  // The level climbs 64, 128, 192, 255 (16, 32, 48, 63), stays for 2 more ticks, then falls by 32
  // a tick, 223, 191, 159 (55, 47, 39), and stops at 128, which is 32.
  i.volumes = {64, 255, 2, 32, 128, 0, 0, 128, 0};
  Song song(oneNote(i));
  EXPECT_EQ(song.trace(11, &AmigaChannel::audvol),
            (std::vector<int>{16, 32, 48, 63, 63, 63, 55, 47, 39, 32, 32}));
  D2Module capped = oneNote(loud(), DmRow{C2, 0, 6, 20});
  Song low(capped);
  EXPECT_EQ(low.trace(2, &AmigaChannel::audvol), (std::vector<int>{20, 20})) << "command 5 caps the volume";
}

TEST(D2Player, PitchFollowsVibratoBendArpeggioAndPortamento) {
  struct Case {
    const char* what;
    D2Module module;
    std::vector<int> periods;
  };
  D2Instrument wobble = loud();
  // Triples of step, length and hold. Step 2 moves the period two ticks up and two ticks back,
  // hold 3 plus one making four ticks; then step 5 lifts it from 428 to 433.
  wobble.vibratos = {2, 2, 3, 5, 1, 0};
  D2Module bend = oneNote(loud(), DmRow{C2, 0, BEND_UP, 5});
  bend.rows[1] = DmRow{C2, 0, 0, 0};
  D2Module arpeggio = oneNote(loud(), DmRow{C2, 0, ARPEGGIO, 1});
  // The -128 ends the table and takes no tick, so the fourth tick is back at entry 0.
  arpeggio.arpeggios[1] = {0, 12, 7, -128};
  D2Module glide = oneNote(loud());
  // The rate comes with the row here, not with the instrument: 418, 408 and then 404, as a full
  // step of 10 would pass the target.
  glide.rows[1] = DmRow{C2 + 1, 0, PORTAMENTO, 10};
  const Case cases[] = {
      {"vibrato", oneNote(wobble), {430, 432, 430, 428, 433, 433, 433}},
      // A new note clears the offset but keeps the bend, so the drift starts again.
      {"bend", bend, {423, 418, 413, 408, 403, 398, 423, 418}},
      {"arpeggio", arpeggio, {428, 214, 285, 428, 214}},
      {"portamento", glide, {428, 428, 428, 428, 428, 428, 418, 408, 404, 404}},
  };
  for (const Case& c : cases) {
    Song song(c.module);
    EXPECT_EQ(song.trace(static_cast<int>(c.periods.size()), &AmigaChannel::audper), c.periods) << c.what;
  }
}

TEST(D2Player, WaveTableSwitchesAndJumps) {
  D2Instrument synth = loud();
  synth.index = 1;
  // 255 jumps to the index in the next byte without using a tick, so waveform 1 follows directly
  // on 2. Dividing the pointer by 256 gives the waveform's number.
  synth.table = {1, 2, 255, 0};
  Song song(oneNote(synth));
  std::vector<int> waveforms;
  for (int p : song.trace(7, &AmigaChannel::pointer)) waveforms.push_back(p / 256);
  EXPECT_EQ(waveforms, (std::vector<int>{1, 1, 2, 2, 1, 1, 2}));
  EXPECT_EQ(song.player->amiga->channels[0].length, 32);
}

TEST(D2Player, ListsLoopThroughTheirRestart) {
  D2Module m = oneNote(loud());
  m.rows.resize(32);
  m.rows[16] = DmRow{C2, 0, 0, 0};
  m.lists[0] = {DmStep{0, 0}, DmStep{1, 12}};
  // Restart 1 leaves out step 0 on later rounds, so the untransposed pattern is heard once; 12
  // notes up halves the period from 428 to 214.
  m.restarts[0] = 1;
  Song song(m);
  std::vector<int> periods;
  for (int pattern = 0; pattern < 4; ++pattern) {
    song.ticks(1);
    periods.push_back(song.player->voices[0].period);
    song.ticks(16 * 6 - 1);
  }
  EXPECT_EQ(periods, (std::vector<int>{428, 214, 214, 214}));
}

// The song never ends by itself; one pass lasts until every voice that has a list has played it to the
// end, and not a tick of any list's second time through sounds in it.
TEST(D2Player, APassEndsWhenEveryVoiceHasPlayedItsList) {
  const struct {
    const char* name;
    std::array<std::vector<DmStep>, 4> lists;  // empty: the voice has no list and rests
    std::array<int, 4> restarts;
    int speedRow;  // a row of pattern 0 that sets speed 2, when not negative
    long long ticks;
  } cases[] = {
      {"one voice, one pattern", {{{DmStep{0, 0}}, {}, {}, {}}}, {}, -1, 16 * 6},
      {"the longest list decides",
       {{{DmStep{0, 0}}, {DmStep{0, 0}, DmStep{0, 2}, DmStep{0, 4}}, {}, {}}},
       {},
       -1,
       3 * 16 * 6},
      {"a restart does not shorten the first time through",
       {{{DmStep{0, 0}, DmStep{0, 1}, DmStep{0, 2}}, {}, {}, {DmStep{0, 0}}}},
       {2, 0, 0, 0},
       -1,
       3 * 16 * 6},
      {"at the speed the rows have then",
       {{{DmStep{0, 0}, DmStep{0, 1}}, {}, {}, {}}},
       {},
       8,
       8 * 6 + 8 * 3 + 16 * 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    D2Module m = oneNote(loud());
    m.lists = c.lists;
    m.restarts = c.restarts;
    // Speed 2 means rows of 3 ticks, and the row that carries the command already has that length:
    // 8 * 6 + 8 * 3 + 16 * 3 = 120 ticks. In Delta Music 1 the speed row still lasts its old 6.
    if (c.speedRow >= 0) m.rows[static_cast<size_t>(c.speedRow)] = DmRow{0, 0, 1 + D2Player::CMD_SPEED, 2};
    Song song(m);
    while (song.output->isRunning()) song.output->pull();
    EXPECT_EQ(song.output->framesRendered(), c.ticks * 882);
  }
}

TEST(D2Player, RendersAlikeEveryTime) {
  D2Instrument synth = loud();
  synth.table = {0, 1, 255, 0};
  synth.vibratos = {3, 4, 0};
  D2Module m = oneNote(synth, DmRow{C2, 0, MASTER, 20});
  m.rows[5] = DmRow{C2 + 3, 0, BEND_UP, 2};
  ByteStream bytes = m.build();
  FileLoader loader;
  auto player = loader.load(bytes);
  ASSERT_TRUE(player);
  EXPECT_EQ(loader.tracker(), "Delta Music 2.0");
  player->record = 1;
  std::vector<std::vector<uint8_t>> renders;
  for (int pass = 0; pass < 2; ++pass) {
    auto output = std::make_shared<OfflineOutput>();
    player->play(output);
    // Checked before a frame is pulled: the song's command lowers the mixer's master volume, and
    // the second play() must not start from the level the first pass left.
    EXPECT_EQ(loader.amiga->master, Amiga::DEFAULT_MASTER);
    while (output->isRunning() && output->framesRendered() < 3 * 44100) output->pull();
    EXPECT_LT(loader.amiga->master, Amiga::DEFAULT_MASTER) << "the song's master volume";
    renders.push_back(player->waveform().data);
    player->stop();
  }
  EXPECT_EQ(renders[0], renders[1]);
}

}  // namespace
}  // namespace trackplay
