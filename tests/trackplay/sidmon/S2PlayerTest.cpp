// SidMon 2: loading, instruments, effects and the song's end, on modules written in code; where the
// format's own replay code differs from a plain reading of the layout, it is followed.
#include <gtest/gtest.h>

#include "SidMonBuilder.h"
#include "SidMonHarness.h"
#include "trackplay/FileLoader.h"
#include "trackplay/sidmon/S2Player.h"

namespace trackplay {
namespace {

using testing::S2Instr;
using testing::S2Module;
using testing::S2Row;
using testing::S2SampleDef;
using Song = testing::Playing<S2Player>;

std::vector<int8_t> ramp(int n, int from = 0) {
  std::vector<int8_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<int8_t>(from + i));
  return v;
}

// Three 32-byte samples, one instrument on wave list 0 (sample 0), and pattern 0 starting a note.
S2Module basic(S2Row first = S2Row{.note = 37, .sample = 1, .speed = 63}) {
  S2Module m;
  for (int s = 0; s < 3; ++s) m.samples.push_back(S2SampleDef{.data = ramp(32, 10 * s), .loopLength = 16});
  m.instruments.push_back(S2Instr{});
  m.waves = {0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  m.arpeggios.assign(16, 0);
  m.vibratos.assign(32, 0);
  m.patterns = {{first, S2Row{.speed = 63}}};  // the last pattern's 64 ticks end the pattern data
  return m;
}

// The replay code reads the first row on the speed-th tick; the tick-by-tick tests start there, so that
// their next tick is the first row tick.
Song atFirstRow(const S2Module& m) {
  Song song(m.build());
  song.ticks(m.speed - 1);
  return song;
}

TEST(S2Loader, AcceptsItsTagAndNamesTheFormat) {
  ByteStream bytes = basic().build();
  FileLoader loader;
  ASSERT_TRUE(loader.load(bytes));
  EXPECT_EQ(loader.tracker(), "SidMon 2.0");

  ByteStream wrong = basic().build();
  wrong.data[58] = 's';
  S2Player player;
  EXPECT_EQ(player.load(wrong), 0);
}

TEST(S2Loader, DecodesEveryRowForm) {
  const S2Row forms[] = {
      {.speed = 5},                                           // 1 byte
      {.note = 30, .speed = 2},                               // note, duration
      {.note = 31, .sample = 2, .speed = 0},                  // note, instrument, duration
      {.note = 32, .sample = 1, .effect = 0x72, .param = 9},  // note, instrument, effect
      {.note = 33, .effect = 0x7C, .param = 40},              // note, effect
      {.effect = 0x7F, .param = 3},                           // effect alone
      {.effect = 12, .param = 7},                             // 0, effect, parameter
  };
  S2Module m = basic();
  m.patterns = {std::vector<S2Row>(std::begin(forms), std::end(forms)), {S2Row{.speed = 63}}};
  m.positions[0][1].pattern = 1;
  Song song(m.build());
  ASSERT_EQ(song.version, 2);
  ASSERT_EQ(song.player->patterns.size(), std::size(forms) + 1);
  for (size_t i = 0; i < std::size(forms); ++i) {
    const SMRow& row = song.player->patterns[i];
    EXPECT_EQ(row.note, forms[i].note) << i;
    EXPECT_EQ(row.sample, forms[i].sample) << i;
    EXPECT_EQ(row.effect, forms[i].effect) << i;
    EXPECT_EQ(row.param, forms[i].param) << i;
    EXPECT_EQ(row.speed, forms[i].speed) << i;
  }
  EXPECT_EQ(song.player->tracks[0].pattern, 0);
  EXPECT_EQ(song.player->tracks[1].pattern, 7) << "the track holds the pattern's first row";
}

// The player finds the sections by the header's lengths and the sample data after the last pattern's
// 64 row ticks: a pattern that no track uses and a wrong pattern-data size at 50 change nothing.
TEST(S2Loader, FindsTheSamplesAfterTheLastPatternsTicks) {
  S2Module m = basic();
  m.declaredPatternBytes = 1;
  m.patterns.push_back({S2Row{.speed = 30}, S2Row{.speed = 32}});
  Song song(m.build());
  ASSERT_EQ(song.version, 2);
  EXPECT_EQ(song.player->patterns.size(), 4u);
  const auto& memory = song.player->amiga->memory;
  for (int i = 0; i < 96; ++i) ASSERT_EQ(memory[static_cast<size_t>(i)], i % 32 + 10 * (i / 32)) << i;
}

TEST(S2Loader, CutShortData) {
  ByteStream bytes = basic().build();
  const size_t full = bytes.data.size();
  bytes.data.resize(full - 40);  // inside the sample bytes: what is missing plays as silence
  S2Player player;
  EXPECT_EQ(player.load(bytes), 2);
  EXPECT_EQ(player.amiga->memory.size(), 96u - 40u);

  ByteStream cut = basic().build();
  cut.data.resize(full - 96 - 3);  // inside the pattern data
  EXPECT_THROW(player.load(cut), EndOfDataError);
}

TEST(S2Player, IndicesOutsideTheTablesPlayWithinThem) {
  S2Module m = basic(S2Row{.note = 111, .sample = 3, .speed = 63});
  m.positions[0][0] = {
      .pattern = 9, .transpose = 100, .soundTranspose = 50};  // no pattern 9, no instrument 53
  m.positions[0][1] = {.pattern = 0, .transpose = -128};
  m.instruments.push_back(
      S2Instr{.wave = 5, .waveLen = 3, .arpeggio = 7, .arpeggioLen = 2, .vibrato = 9, .vibratoLen = 2});
  m.waves[1] = 200;  // no sample 200
  Song song(m.build());
  ASSERT_EQ(song.version, 2);
  EXPECT_EQ(song.player->tracks[0].pattern, 0) << "pattern 9 plays pattern 0";
  song.ticks(64 * 6);
  EXPECT_EQ(song.voice(0).instr, &song.player->instruments[0]);
  EXPECT_GE(song.channel(1).audper, S2Player::MIN_PERIOD);
  EXPECT_LE(song.channel(1).audper, S2Player::MAX_PERIOD);
}

TEST(S2Player, NoteStartsTheInstrumentsFirstSampleAtItsPeriod) {
  S2Module m = basic(S2Row{.note = 37, .sample = 1, .speed = 63});
  m.positions[0][0].transpose = 3;
  m.instruments[0].arpeggio = 1;
  m.arpeggios.assign(32, 0);
  m.arpeggios[16] = 2;
  m.instruments[0].wave = 0;
  m.waves[0] = 1;
  Song song = atFirstRow(m);
  song.ticks(1);
  EXPECT_EQ(song.voice(0).original, 42);
  EXPECT_EQ(song.channel(0).audper, 538);
  EXPECT_EQ(song.channel(0).audloc, 32) << "sample 1 starts";
  EXPECT_EQ(song.channel(0).pointer, 32) << "then loops from its loop start";
  EXPECT_EQ(song.channel(0).length, 32);
}

TEST(S2Player, EnvelopeHoldsTheSustainForItsTime) {
  S2Module m = basic();
  m.instruments[0] = S2Instr{.attackMax = 200,
                             .attackSpeed = 100,
                             .decayMin = 100,
                             .decaySpeed = 50,
                             .sustain = 3,
                             .releaseMin = 20,
                             .releaseSpeed = 40};
  Song song = atFirstRow(m);
  const int expected[] = {25, 50, 37, 25, 25, 25, 25, 25, 15, 5, 5};
  for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audvol, expected[i]) << "tick " << i;
  }
}

// A release of speed 0 ends at once and keeps the volume; one with a speed goes to its minimum, also
// upwards. Channel volumes as the replay code's render has them.
TEST(S2Player, ReleaseOfSpeedZeroKeepsTheVolume) {
  struct Case {
    S2Instr instrument;
    int volume[6];
  };
  const Case cases[] = {
      {{.attackMax = 120, .attackSpeed = 40, .releaseMin = 200}, {10, 20, 30, 30, 30, 30}},
      {{.attackMax = 100, .attackSpeed = 255, .releaseMin = 160, .releaseSpeed = 10},
       {25, 25, 25, 40, 40, 40}},
  };
  for (const Case& c : cases) {
    S2Module m = basic();
    m.instruments[0] = c.instrument;
    Song song = atFirstRow(m);
    for (int t = 0; t < 6; ++t) {
      song.ticks(1);
      EXPECT_EQ(song.channel(0).audvol, c.volume[t])
          << "release min " << c.instrument.releaseMin << " tick " << t;
    }
  }
}

TEST(S2Player, ListsStepAfterTheirDelayEverySpeedPlusOneTicks) {
  S2Module m = basic();
  m.instruments[0] = S2Instr{.wave = 0,
                             .waveLen = 2,
                             .waveSpeed = 1,
                             .waveDelay = 2,
                             .arpeggio = 1,
                             .arpeggioLen = 1,
                             .arpeggioSpeed = 0,
                             .arpeggioDelay = 0,
                             .vibrato = 1,
                             .vibratoLen = 1,
                             .vibratoSpeed = 0,
                             .vibratoDelay = 0};
  m.arpeggios.assign(32, 0);
  m.arpeggios[16] = 0;
  m.arpeggios[17] = 12;
  m.vibratos.assign(32, 50);  // list 0 would be 50s
  m.vibratos[16] = 5;
  m.vibratos[17] = -5;
  Song song = atFirstRow(m);
  // Note 37 is period 720, its octave 360. Arpeggio and vibrato (list 1, not 0) step on the note's
  // first tick to their position 1, then back to 0.
  const int periods[] = {360 - 5, 720 + 5, 360 - 5, 720 + 5};
  const int samples[] = {0, 0, 1, 1};  // the wave list first steps on the third tick, then every 2
  for (int i = 0; i < 4; ++i) {
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audper, periods[i]) << "tick " << i;
    EXPECT_EQ(song.channel(0).pointer, 32 * samples[i]) << "tick " << i;
  }
  song.ticks(2);
  EXPECT_EQ(song.channel(0).pointer, 64);
  song.ticks(2);
  EXPECT_EQ(song.channel(0).pointer, 0) << "after its last position the list starts over";
}

// Effects on a row of speed 6: the period or volume of voice 0 on the row tick and the five after it,
// as the replay code's render has them.
TEST(S2Effects, TickByTick) {
  struct Case {
    const char* name;
    int effect, param;
    int period[6];
    int volume[6];
  };
  // Note 37 = 720; full volume 255 >> 2 = 63 from the first tick.
  const Case cases[] = {
      // Ticks 1, 4 play the note, ticks 2, 5 the lower nibble (+7: 480), tick 3 the upper one (+4: 570).
      {"arpeggio by the tick", 0x70, 0x47, {720, 720, 480, 570, 720, 480}, {63, 63, 63, 63, 63, 63}},
      {"pitch up after the row", 0x71, 3, {720, 717, 714, 711, 708, 705}, {63, 63, 63, 63, 63, 63}},
      {"pitch down after the row", 0x72, 3, {720, 723, 726, 729, 732, 735}, {63, 63, 63, 63, 63, 63}},
      {"set volume 0x7C", 0x7C, 40, {720, 720, 720, 720, 720, 720}, {40, 40, 40, 40, 40, 40}},
      {"0x77 does nothing", 0x77, 40, {720, 720, 720, 720, 720, 720}, {63, 63, 63, 63, 63, 63}},
      {"slide without the transpose", 49, 100, {620, 520, 420, 360, 360, 360}, {63, 63, 63, 63, 63, 63}},
  };
  for (const Case& c : cases) {
    S2Module m = basic(S2Row{.note = 25, .sample = 1, .effect = c.effect, .param = c.param});
    m.positions[0][0].transpose = 12;  // note 37
    Song song = atFirstRow(m);
    for (int t = 0; t < 6; ++t) {
      song.ticks(1);
      EXPECT_EQ(song.channel(0).audper, c.period[t]) << c.name << " tick " << t;
      EXPECT_EQ(song.channel(0).audvol, c.volume[t]) << c.name << " tick " << t;
    }
  }
}

TEST(S2Effects, SlideStopsOnItsTargetAndHoldsIt) {
  S2Module m = basic(S2Row{.note = 37, .sample = 1, .effect = 40, .param = 50});  // 720 towards 604
  Song song = atFirstRow(m);
  const int expected[] = {670, 620, 604, 604};
  for (int p : expected) {
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audper, p);
  }
}

TEST(S2Effects, SpeedPatternLengthAndAttack) {
  {
    Song song = atFirstRow(basic(S2Row{.note = 37, .sample = 1, .effect = 0x7F, .param = 0x13}));
    song.ticks(1);
    EXPECT_EQ(song.player->speed, 3);
  }
  {
    Song song = atFirstRow(basic(S2Row{.note = 37, .sample = 1, .effect = 0x78, .param = 3}));
    song.ticks(1);
    EXPECT_EQ(song.player->speed, 6) << "0x78 is no speed command";
  }
  {
    Song song = atFirstRow(basic(S2Row{.note = 37, .sample = 1, .effect = 0x76, .param = 2}));
    song.ticks(1);
    EXPECT_EQ(song.player->patternLen, 2);
  }
  {
    Song song = atFirstRow(basic(S2Row{.note = 37, .sample = 1, .effect = 0x75, .param = 20}));
    song.ticks(1);
    EXPECT_EQ(song.player->instruments[1].attackMax, 20);
    EXPECT_EQ(song.player->instruments[1].attackSpeed, 20);
    song.player->stop();
    song.player->play(song.output);
    EXPECT_EQ(song.player->instruments[1].attackMax, 255) << "a new playback starts from the file";
  }
}

// 0x73 and 0x74 move the volume from where the envelope ends, once it has ended, on the ticks after the
// row; the channel hears each step on the next tick. Channel volumes of a row of speed 8 as the replay
// code's render has them: the envelope (attack to 100, no decay, sustain or release) ends on tick 3.
TEST(S2Effects, VolumeSlidesActOnceTheEnvelopeIsDone) {
  struct Case {
    int effect, param;
    int volume[8];
  };
  const Case cases[] = {
      {0x73, 2, {25, 25, 25, 25, 27, 29, 31, 33}},
      {0x73, 40, {25, 25, 25, 25, 63, 63, 63, 63}},  // held at 255
      {0x74, 10, {25, 25, 25, 25, 15, 5, 0, 0}},     // held at 0
  };
  for (const Case& c : cases) {
    S2Module m = basic(S2Row{.note = 37, .sample = 1, .effect = c.effect, .param = c.param});
    m.speed = 8;
    m.instruments[0] = S2Instr{.attackMax = 100, .attackSpeed = 255};
    Song song = atFirstRow(m);
    for (int t = 0; t < 8; ++t) {
      song.ticks(1);
      EXPECT_EQ(song.channel(0).audvol, c.volume[t]) << c.effect << " " << c.param << " tick " << t;
    }
  }
  // During the attack they change nothing.
  S2Module m = basic(S2Row{.note = 37, .sample = 1, .effect = 0x73, .param = 10});
  m.instruments[0] = S2Instr{.attackMax = 200, .attackSpeed = 10};
  Song song = atFirstRow(m);
  for (int expected : {2, 5, 7, 10, 12, 15}) {
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audvol, expected);
  }
}

TEST(S2Player, NoteWithoutInstrumentRestartsFromTheFirstWaveListSample) {
  S2Module m = basic();
  m.instruments[0] = S2Instr{.wave = 0, .waveLen = 1, .waveSpeed = 0, .waveDelay = 1};
  m.speed = 2;
  m.patterns = {{S2Row{.note = 37, .sample = 1, .speed = 0}, S2Row{.note = 40, .speed = 62}}};
  Song song = atFirstRow(m);
  song.ticks(2);
  EXPECT_EQ(song.voice(0).sample, &song.player->samples[1]) << "the list has stepped on";
  song.ticks(1);
  EXPECT_EQ(song.channel(0).audloc, 0) << "sample 0 restarts";
  EXPECT_EQ(song.channel(0).audper, 604);
}

// Each note runs the wave list from its start: the replay code's render plays the same samples after
// the second note as after the first.
TEST(S2Player, EveryNoteStartsTheWaveListAgain) {
  S2Module m = basic();
  m.instruments[0] = S2Instr{.wave = 0, .waveLen = 2, .waveSpeed = 0, .waveDelay = 0};
  m.speed = 2;
  m.patterns = {{S2Row{.note = 37, .sample = 1, .speed = 0}, S2Row{.note = 37, .sample = 1, .speed = 62}}};
  Song song = atFirstRow(m);
  // The list steps on every tick: positions 1, 2, 0, ... from each note, the second on tick 2.
  const int samples[] = {1, 2, 1, 2, 0, 1};
  for (int t = 0; t < 6; ++t) {
    song.ticks(1);
    EXPECT_EQ(song.voice(0).sample, &song.player->samples[static_cast<size_t>(samples[t])]) << "tick " << t;
  }
}

TEST(S2Player, NegationInvertsTheBytesOfItsRegion) {
  S2Module m = basic();
  // Sample 1 (at 32): region from byte 4, 8 bytes long, one step a tick, wrapping to its start.
  m.samples[1] = S2SampleDef{
      .data = ramp(32, 10), .loopLength = 16, .negStart = 2, .negLength = 4, .negDir = 1, .negOffset = 1};
  m.waves[0] = 1;
  Song song = atFirstRow(m);
  auto& memory = song.player->amiga->memory;
  song.ticks(9);
  for (int i = 0; i < 32; ++i) {
    const int original = 10 + i;
    const bool negated = i >= 4 && i < 12 && i != 4;  // byte 4 was inverted twice
    EXPECT_EQ(memory[static_cast<size_t>(32 + i)], negated ? ~original : original) << i;
  }
  EXPECT_EQ(song.player->samples[1].negPos, 1);
}

// The first row comes on the speed-th tick and the song ends on the row tick that wraps it round, so
// a pass of two positions lasts 2 x 64 x speed ticks: the replay code's render of such a song at speed 6
// ends 768 ticks after it starts.
TEST(S2Player, SongEndsAfterItsPositionsAndEveryPlaybackStartsAlike) {
  for (int speed : {1, 3, 6}) {
    S2Module m = basic();
    m.speed = speed;
    m.positions.push_back(m.positions[0]);
    m.samples[0].negLength = 8;
    m.samples[0].negDir = 3;
    m.samples[0].negOffset = 3;
    m.patterns = {{S2Row{.note = 37, .sample = 1, .effect = 0x75, .param = 30}, S2Row{.speed = 62}}};
    S2Player player;
    ByteStream bytes = m.build();
    ASSERT_EQ(player.load(bytes), 2);
    const std::vector<float> first = testing::render(player, 1000);
    EXPECT_EQ(first.size(), 2u * 2 * 64 * static_cast<size_t>(speed) * 882) << "speed " << speed;
    EXPECT_EQ(testing::render(player, 1000), first) << "speed " << speed;
  }
}

// The replay code reads the first row on the speed-th tick: the song opens with speed - 1 silent ticks.
TEST(S2Player, FirstRowComesOnTheSpeedthTick) {
  for (int speed : {1, 3, 6}) {
    S2Module m = basic();
    m.speed = speed;
    Song song(m.build());
    song.ticks(speed - 1);
    EXPECT_EQ(song.channel(0).enabled(), 0) << "speed " << speed;
    song.ticks(1);
    EXPECT_EQ(song.channel(0).enabled(), 1) << "speed " << speed;
    EXPECT_EQ(song.channel(0).audper, 720) << "speed " << speed;
  }
}

}  // namespace
}  // namespace trackplay
