// Delta Music 1 rules, driven tick by tick on modules built in code.
#include <gtest/gtest.h>

#include <algorithm>

#include "DeltaBuilders.h"
#include "DeltaRig.h"
#include "trackplay/FileLoader.h"
#include "trackplay/deltamusic/D1Player.h"

namespace trackplay {
namespace {

using testing::D1Instrument;
using testing::D1Module;
using testing::DmRow;
using testing::DmStep;

// Index 48 here but 49 in the Delta Music 2 tests: this table goes from 1076 at index 33 straight
// to 960 at 34, so the notes above the skipped 1016 sit one place lower.
constexpr int C2 = 48;  // period 428

// Puts the instrument in slot 0 and the row at the start of pattern 0, and leaves the rest as
// D1Module sets it up. A row holds note, instrument, effect and parameter, in that order.
D1Module oneNote(const D1Instrument& instrument, DmRow row = DmRow{C2, 0, 0, 0}) {
  D1Module m;
  m.instruments[0] = instrument;
  m.rows[0] = row;
  return m;
}

struct Song : testing::DeltaRig<D1Player> {
  explicit Song(const D1Module& module) : DeltaRig(module, D1Player::DELTAMUSIC_10) {}
};

TEST(D1Player, PeriodTableSkips1016AndEndsOnItsTopNote) {
  const auto& p = D1Player::PERIODS;
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 6848);
  EXPECT_EQ(p[33], 1076);
  EXPECT_EQ(p[34], 960);
  EXPECT_EQ(p[C2], 428);
  // Thirteen entries from index 71 on share period 113, so a note raised into that stretch stops
  // rising. The pitch test relies on it: 48 + 12 + 12 = 72 gives 113.
  EXPECT_EQ(std::count(p.begin() + 71, p.end(), 113), 13);
}

TEST(D1Loader, ReadsListsRowsAndInstruments) {
  D1Module m;
  m.lists[0] = {DmStep{1, 0}, DmStep{0, -3}};
  m.restarts[0] = 1;
  m.rows.resize(32);
  // Row 17 is the second row of pattern 1, as a pattern has 16 rows. The loader must mask the
  // effect: 0x2B & 0x1F = 0x0B.
  m.rows[17] = DmRow{30, 5, 0x2B, 0x90};
  D1Instrument sampled{.attackStep = 1,
                       .attackDelay = 2,
                       .decayStep = 3,
                       .decayDelay = 4,
                       .sustain = 0x1234,
                       .releaseStep = 5,
                       .releaseDelay = 6,
                       .volume = 40,
                       .vibratoWait = 7,
                       .vibratoStep = 8,
                       .vibratoLen = 9,
                       .pitchBend = -2,
                       .portamento = 11,
                       .tableDelay = 12,
                       .arpeggio = {0, 12, -12, 0, 0, 0, 0, 7},
                       .length = 100,
                       .loop = 20,
                       .repeatWords = 10};
  D1Instrument synth{.synth = true, .length = 32, .table = {0, 1, -1, 0}, .waveBytes = 64};
  m.instruments[5] = sampled;
  m.instruments[9] = synth;
  ByteStream bytes = m.build();
  D1Player player;
  ASSERT_EQ(player.load(bytes), D1Player::DELTAMUSIC_10);

  // Each list is stored with its end marker behind it: voice 0 has 2 steps + 1 marker = 3 entries
  // and the others 1 + 1 = 2, which gives these starts and 9 entries in all.
  EXPECT_EQ(player.pointers, (std::array<int, 4>{0, 3, 5, 7}));
  ASSERT_EQ(player.tracks.size(), 9u);
  EXPECT_EQ(player.tracks[0].pattern, 16);
  EXPECT_EQ(player.tracks[1].transpose, -3);
  EXPECT_EQ(player.tracks[2].pattern, -1) << "the end marker";
  EXPECT_EQ(player.tracks[2].transpose, 1) << "its restart index";
  ASSERT_EQ(player.patterns.size(), 32u);
  EXPECT_EQ(player.patterns[17].sample, 5);
  EXPECT_EQ(player.patterns[17].note, 30);
  EXPECT_EQ(player.patterns[17].effect, 0x0B) << "the low five bits";
  EXPECT_EQ(player.patterns[17].param, 0x90);
  EXPECT_EQ(player.patterns[0].sample, D1Player::SILENT) << "instrument 0 is absent";

  const D1Sample& s = *player.samples[5];
  EXPECT_EQ(s.synth, 0);
  EXPECT_EQ(std::vector<int>({s.attackStep, s.attackDelay, s.decayStep, s.decayDelay, s.sustain,
                              s.releaseStep, s.releaseDelay, s.volume, s.vibratoWait, s.vibratoStep,
                              s.vibratoLen, s.pitchBend, s.portamento, s.tableDelay}),
            std::vector<int>({1, 2, 3, 4, 0x1234, 5, 6, 40, 7, 8, 9, -2, 11, 12}));
  EXPECT_EQ(s.arpeggio, (std::array<int, 8>{0, 12, -12, 0, 0, 0, 0, 7}));
  EXPECT_EQ(s.length, 100);
  EXPECT_EQ(s.loop, 20);
  // The file counts the repeat in words, so 10 becomes 20 bytes; loopPtr is the sample's own start
  // plus the loop offset, 0 + 20.
  EXPECT_EQ(s.repeat, 20);
  EXPECT_EQ(s.pointer, 0);
  EXPECT_EQ(s.loopPtr, 20);
  const D1Sample& w = *player.samples[9];
  EXPECT_EQ(w.synth, 1);
  EXPECT_EQ(w.pointer, 100);
  EXPECT_EQ(w.table[2], -1);
  EXPECT_EQ(player.amiga->memory.size(), 164u) << "100 sampled bytes and 64 of waveforms";
  EXPECT_FALSE(player.samples[0]);
  EXPECT_EQ(player.samples[D1Player::SILENT]->pointer, 164);
  EXPECT_EQ(player.samples[D1Player::SILENT]->length, 2);
}

TEST(D1Loader, DeclinesOrEndsBadData) {
  D1Player player;
  ByteStream untagged = D1Module{}.build();
  untagged.data[3] = '!';
  EXPECT_EQ(player.load(untagged), 0);

  ByteStream huge = D1Module{}.build();
  huge.data[20] = 0x40;  // the pattern data claims 1 GB
  EXPECT_EQ(player.load(huge), 0);

  ByteStream markerOnly = D1Module{}.build();
  markerOnly.data[7] = 4;  // voice 0's list: the end marker alone
  EXPECT_EQ(player.load(markerOnly), 0);

  D1Module m;
  m.instruments[3] = D1Instrument{};
  ByteStream cut = m.build();
  cut.data.resize(cut.data.size() - 64 - 20);  // into the instrument header
  // A truncated file throws, while a wrong tag or impossible lengths make load() return 0, so a
  // caller has to handle both outcomes.
  EXPECT_THROW(player.load(cut), EndOfDataError);
}

TEST(D1Player, EnvelopeRunsItsPhases) {
  struct Case {
    D1Instrument instrument;
    std::vector<int> volumes;
  };
  // The first case traced: delay 1 makes each attack level last two ticks, 20, 40, 60. The next
  // step would reach 80, is held to 64 and loses the first decay step of 10 at once, giving 54,
  // then 44, then 40, because 34 would fall below the instrument's volume. Sustain 2 keeps 40 for
  // two ticks, and release takes off 15 a tick, 25 and 10, and stops at 0.
  const Case cases[] = {
      {D1Instrument{.attackStep = 20,
                    .attackDelay = 1,
                    .decayStep = 10,
                    .decayDelay = 0,
                    .sustain = 2,
                    .releaseStep = 15,
                    .releaseDelay = 0,
                    .volume = 40},
       {20, 20, 40, 40, 60, 60, 54, 44, 40, 40, 25, 10, 0, 0, 0}},
      // Full volume on the first tick, and the decay starts on the same tick.
      {D1Instrument{.attackStep = 64, .decayStep = 4, .sustain = 100, .volume = 40},
       {60, 56, 52, 48, 44, 40, 40}},
  };
  for (const Case& c : cases) {
    Song song(oneNote(c.instrument));
    EXPECT_EQ(song.trace(static_cast<int>(c.volumes.size()), &AmigaChannel::audvol), c.volumes);
  }
}

TEST(D1Player, PitchFollowsVibratoArpeggioBendAndPortamento) {
  struct Case {
    const char* what;
    D1Module module;
    std::vector<int> periods;
  };
  // The slide needs a second note: row 1 starts on tick 7, and the period then falls by 4 a tick
  // until it rests on 404, the period of C2 + 1.
  D1Module glide = oneNote(D1Instrument{.portamento = 4});
  glide.rows[1] = DmRow{C2 + 1, 0, 0, 0};
  D1Module transposed = oneNote(D1Instrument{.arpeggio = {0, 12, 0, 0, 0, 0, 0, 0}});
  transposed.lists[0] = {DmStep{0, 12}};
  D1Module bendRow = oneNote(D1Instrument{}, DmRow{C2, 0, D1Player::FX_BEND_DOWN, 2});
  // The vibrato spans step * length = 3 * 2 = 6 on either side of 428: the period sits at 422 for
  // the two waiting ticks, then starts from 428 and moves 3 a tick between 434 and 422. The
  // arpeggio reads one of its eight entries a tick, so entry 0 returns on the ninth. A bend is
  // added to the period, so -2 raises the pitch.
  const Case cases[] = {
      {"vibrato",
       oneNote(D1Instrument{.vibratoWait = 2, .vibratoStep = 3, .vibratoLen = 2}),
       {422, 422, 428, 431, 434, 431, 428, 425, 422, 425}},
      {"arpeggio",
       oneNote(D1Instrument{.arpeggio = {0, 12, 7, 0, 0, 0, 0, 0}}),
       {428, 214, 285, 428, 428, 428, 428, 428, 428, 214}},
      {"transposed to the top", transposed, {214, 113, 214, 214}},
      {"instrument bend", oneNote(D1Instrument{.pitchBend = -2}), {426, 424, 422}},
      {"bend effect", bendRow, {430, 432, 434}},
      {"portamento", glide, {428, 428, 428, 428, 428, 428, 424, 420, 416, 412, 408, 404, 404}},
  };
  for (const Case& c : cases) {
    Song song(c.module);
    EXPECT_EQ(song.trace(static_cast<int>(c.periods.size()), &AmigaChannel::audper), c.periods) << c.what;
  }
}

TEST(D1Player, WaveTableStepsJumpsAndSetsItsDelay) {
  // Entries from 0 up choose a waveform; -1 jumps to the index in the next entry; -126 is 0x82,
  // whose low seven bits set the delay to 2. Neither kind of negative entry uses up a tick. The
  // new delay counts from the following wait: waveform 3 still lasts two ticks, and waveform 1
  // after the jump lasts three.
  D1Instrument synth{.synth = true, .tableDelay = 1, .length = 32, .table = {1, -126, 3, -1, 0}};
  Song song(oneNote(synth));
  const int base = song.player->samples[0]->pointer;
  std::vector<int> windows;
  for (int p : song.trace(8, &AmigaChannel::pointer)) windows.push_back((p - base) / 32);
  EXPECT_EQ(windows, (std::vector<int>{1, 1, 3, 3, 1, 1, 1, 3}));
  EXPECT_EQ(song.player->amiga->channels[0].length, 32);
  EXPECT_EQ(song.player->samples[0]->tableDelay, 2);
}

TEST(D1Player, EndsAndTablesThatWouldLoopForeverAreCut) {
  // The end of voice 0's list names itself; instrument 0's table only ever jumps to its start.
  D1Module m = oneNote(D1Instrument{.synth = true, .length = 32, .table = {-1, 0}});
  // Voice 0's list has one step, so index 1 is its end marker; a restart there would lead from the
  // marker back to the marker, and the loader turns it into 0.
  m.restarts[0] = 1;
  Song song(m);
  EXPECT_EQ(song.player->tracks[1].transpose, 0) << "the list starts over";
  const int before = song.player->amiga->channels[0].pointer;
  song.ticks(16 * 6 + 1);
  EXPECT_EQ(song.player->voices[0].note, C2) << "the list came round to its first pattern";
  EXPECT_EQ(song.player->amiga->channels[0].pointer, before) << "no waveform was ever chosen";
}

TEST(D1Player, OneShotSamplesEndInSilence) {
  // A loop offset of 0 marks a one-shot, even though both runs ask for a repeat of 4 words = 8
  // bytes. After the first tick the channel already holds what follows the sample: the loop, or
  // two bytes of silence.
  for (const int loop : {0, 8}) {
    Song song(oneNote(D1Instrument{.length = 64, .loop = loop, .repeatWords = 4}));
    song.ticks(1);
    const AmigaChannel& chan = song.player->amiga->channels[0];
    EXPECT_EQ(chan.pointer, loop ? song.player->samples[0]->pointer + loop : song.player->amiga->loopPtr);
    EXPECT_EQ(chan.length, loop ? 8 : 2);
  }
}

TEST(D1Player, RowEffectsRewriteTheInstrumentUntilTheNextPlayback) {
  struct Case {
    int effect, param;
    int D1Sample::*field;
    int value;
  };
  // Volume 80 and attack step 99 are held to 64. The two sustain effects each replace one byte of
  // the 16-bit value 5: 0x12 as the high byte gives 0x1205, 0x34 as the low byte gives 0x0034.
  for (const Case c : {Case{D1Player::FX_VOLUME, 80, &D1Sample::volume, 64},
                       Case{D1Player::FX_SUSTAIN_HIGH, 0x12, &D1Sample::sustain, 0x1205},
                       Case{D1Player::FX_SUSTAIN_LOW, 0x34, &D1Sample::sustain, 0x0034},
                       Case{D1Player::FX_ATTACK_STEP, 99, &D1Sample::attackStep, 64},
                       Case{D1Player::FX_PORTAMENTO, 3, &D1Sample::portamento, 3}}) {
    Song song(
        oneNote(D1Instrument{.attackStep = 10, .sustain = 5, .volume = 30}, DmRow{C2, 0, c.effect, c.param}));
    song.ticks(2);
    EXPECT_EQ((*song.player->samples[0]).*c.field, c.value) << c.effect;
    song.player->stop();
    song.player->play(song.output);
    // The effects write to the sample that the player owns, so play() must bring back the loaded
    // values; this is read before another tick runs.
    EXPECT_NE((*song.player->samples[0]).*c.field, c.value) << c.effect << ": restored at the start";
  }
  Song pairs(oneNote(D1Instrument{}, DmRow{C2, 0, D1Player::FX_ARPEGGIO_PAIR, 3}));
  pairs.ticks(1);
  EXPECT_EQ(pairs.player->samples[0]->arpeggio, (std::array<int, 8>{3, 0, 0, 0, 3, 0, 0, 0}));
  Song speed(oneNote(D1Instrument{}, DmRow{C2, 0, D1Player::FX_SPEED, 0x10}));
  speed.ticks(1);
  EXPECT_EQ(speed.player->speed, 6) << "a zero low nibble leaves the speed";
}

TEST(D1Player, ListsLoopThroughTheirRestart) {
  D1Module m = oneNote(D1Instrument{});
  m.rows.resize(32);
  m.rows[16] = DmRow{C2, 0, 0, 0};
  m.lists[0] = {DmStep{0, 0}, DmStep{1, 12}};
  m.restarts[0] = 1;
  Song song(m);
  const D1Voice& voice = song.player->voices[0];
  std::vector<int> notes;
  for (int pattern = 0; pattern < 4; ++pattern) {
    song.ticks(1);
    notes.push_back(voice.note);
    // Finishes the pattern's 96 ticks, so that the next single tick lands on row 0 again.
    song.ticks(16 * 6 - 1);
  }
  EXPECT_EQ(notes, (std::vector<int>{C2, C2 + 12, C2 + 12, C2 + 12}));
}

// The song never ends by itself; one pass lasts until every voice has played its list to the end, and
// not a tick of any list's second time through sounds in it.
TEST(D1Player, APassEndsWhenEveryVoiceHasPlayedItsList) {
  const struct {
    const char* name;
    std::array<std::vector<DmStep>, 4> lists;  // empty: one step
    std::array<int, 4> restarts;
    int speedRow;  // a row of pattern 0 that sets speed 3, when not negative
    long long ticks;
  } cases[] = {
      {"one pattern each", {}, {}, -1, 16 * 6},
      {"the longest list decides",
       {{{}, {DmStep{0, 0}, DmStep{0, 2}, DmStep{0, 4}}, {}, {}}},
       {},
       -1,
       3 * 16 * 6},
      {"a restart does not shorten the first time through",
       {{{DmStep{0, 0}, DmStep{0, 1}}, {}, {}, {DmStep{0, 0}}}},
       {1, 0, 0, 0},
       -1,
       2 * 16 * 6},
      {"at the speed the rows have then (the speed row itself still lasts 6 ticks)",
       {{{DmStep{0, 0}, DmStep{0, 1}}, {}, {}, {}}},
       {},
       8,
       9 * 6 + 7 * 3 + 16 * 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    D1Module m = oneNote(D1Instrument{});
    m.lists = c.lists;
    m.restarts = c.restarts;
    if (c.speedRow >= 0) m.rows[static_cast<size_t>(c.speedRow)] = DmRow{0, 0, D1Player::FX_SPEED, 3};
    Song song(m);
    while (song.output->isRunning()) song.output->pull();
    // A tick is 44100 / 50 = 882 frames. In the last case rows 0 to 8 take 6 ticks each and the
    // later ones 3, so 54 + 21 + 48 = 123 ticks.
    EXPECT_EQ(song.output->framesRendered(), c.ticks * 882);
  }
}

TEST(D1Player, RendersAlikeEveryTime) {
  // The volume effect and the table entry -125, which sets delay 3 in place of 2, both alter the
  // instrument during the song, so play() has to undo them for the second render to start alike.
  D1Module m =
      oneNote(D1Instrument{.attackStep = 8, .synth = true, .tableDelay = 2, .table = {0, -125, 1, -1, 0}},
              DmRow{C2, 0, D1Player::FX_VOLUME, 20});
  m.rows[4] = DmRow{C2 + 5, 0, D1Player::FX_ARPEGGIO_PAIR + 1, 7};
  ByteStream bytes = m.build();
  FileLoader loader;
  auto player = loader.load(bytes);
  ASSERT_TRUE(player);
  EXPECT_EQ(loader.tracker(), "Delta Music 1.0");
  player->record = 1;
  std::vector<std::vector<uint8_t>> renders;
  for (int pass = 0; pass < 2; ++pass) {
    auto output = std::make_shared<OfflineOutput>();
    player->play(output);
    while (output->isRunning() && output->framesRendered() < 3 * 44100) output->pull();
    renders.push_back(player->waveform().data);
    player->stop();
  }
  EXPECT_EQ(renders[0], renders[1]);
}

}  // namespace
}  // namespace trackplay
