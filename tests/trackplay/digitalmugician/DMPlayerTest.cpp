// Digital Mugician rules, driven tick by tick on modules written in code.
#include <gtest/gtest.h>

#include <cmath>

#include "DMBuilder.h"
#include "trackplay/FileLoader.h"
#include "trackplay/digitalmugician/DMPlayer.h"

namespace trackplay {
namespace {

using testing::DMBuilder;
using testing::DMCell;
using testing::DMInstrumentBytes;
using testing::DMSampleBytes;
using testing::flatWave;
using testing::waveOf;

using Position = std::array<std::pair<int, int>, 4>;

constexpr int FULL_VOLUME_WAVE = 0;  // an envelope of -128 throughout: volume 63
constexpr int RAMP_WAVE = 1;         // byte k = 2k - 128
constexpr int PLUS_WAVE = 2;         // 100 throughout
constexpr int MINUS_WAVE = 3;        // -100 throughout
constexpr int TARGET_WAVE = 4;       // the instruments' own waveform, which the wave effects rewrite
constexpr int TARGET = 128 * TARGET_WAVE;

// The seven-voice replay code mixes 440 bytes a tick, plays them at period 163 and ticks when they
// have played: the step counts of its renders fit these and no other pair.
constexpr int MIX_BYTES = 440;
constexpr int MIX_PERIOD = 163;

// Voice 0 plays pattern 0, the others the empty pattern 1; rows last one tick.
DMBuilder withWaves(const char* signature = DMBuilder::V1, int speed = 1) {
  // Two patterns: 0 for the test's own cells and 1, which the other voices play, left empty.
  DMBuilder b(signature, 2);
  b.song(0, speed, {Position{{{0, 0}, {1, 0}, {1, 0}, {1, 0}}}});
  // The seven-voice format plays two songs at once, so it needs song 1 as well; here that song has
  // nothing but the empty pattern.
  if (std::string(signature) == DMBuilder::V2) b.song(1, speed, {Position{{{1, 0}, {1, 0}, {1, 0}, {1, 0}}}});
  // The order of these calls gives the waveforms their numbers and must match the constants above.
  // A wave that a test adds later becomes number 5.
  b.wave(flatWave(-128))
      .wave(waveOf([](int k) { return 2 * k - 128; }))
      .wave(flatWave(100))
      .wave(flatWave(-100));
  b.wave(flatWave(0));
  return b;
}

// Plays the target waveform at full volume. Effect 0 leaves the waveform alone; another number
// rewrites it, with the ramp and the flat 100 as its sources.
DMInstrumentBytes waveInstrument(int effect = 0) {
  return DMInstrumentBytes{.wave = TARGET_WAVE,
                           .waveLen = 64,
                           .volume = FULL_VOLUME_WAVE,
                           .volumeSpeed = 1,
                           .effect = effect,
                           .source1 = RAMP_WAVE,
                           .source2 = PLUS_WAVE};
}

// A loaded and started player whose ticks the test runs by hand.
struct Song {
  std::shared_ptr<DMPlayer> player = std::make_shared<DMPlayer>();
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();

  // Loading comes first because play() starts from the loaded songs. No tick has run when the
  // constructor returns, so a test's first tick is the one that reads row 0.
  explicit Song(const DMBuilder& module) {
    ByteStream bytes = module.build();
    EXPECT_NE(player->load(bytes), 0);
    player->play(output);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) player->process();
  }
  int memory(int offset) const { return player->amiga->memory[static_cast<size_t>(offset)]; }
  AmigaChannel& channel(int c) { return player->amiga->channels[static_cast<size_t>(c)]; }
  DMVoice& voice(int v) { return player->voices[static_cast<size_t>(v)]; }
};

// The first (note, finetune) whose period is the one asked for.
std::pair<int, int> noteOf(int period) {
  // The period table has 64 places per finetune. Notes -7 to -1 of finetune f lie in the last
  // seven places of the block before it, so finetune 0 has none and its search starts at 0.
  // Several notes can share a period; the lowest finetune wins.
  for (int f = 0; f < 16; ++f)
    for (int n = f ? -7 : 0; n <= 56; ++n)
      if (DMPlayer::periodAt(64 * f + n) == period) return {n, f};
  ADD_FAILURE() << "no note has period " << period;
  return {0, 0};
}

TEST(DMLoader, SignaturesAndFormatNames) {
  struct Case {
    std::string signature;
    int flag;
    int version;
    const char* name;
  };
  // The cases vary one thing at a time: the maker's name, the digit, a missing blank and the
  // arpeggio flag. The version 2 signature with flag 0 must be declined although its text is
  // right.
  for (const Case& c :
       {Case{DMBuilder::V1, 1, 1, "Digital Mugician"}, Case{DMBuilder::V2, 1, 2, "Digital Mugician 7 Voices"},
        Case{" MUGICIAN/PIMRADUK 1990 ", 1, 1, "Digital Mugician"},
        Case{" MUGICIAN2/PIMRADUK 1990", 1, 2, "Digital Mugician 7 Voices"},
        Case{" MUGICIAN3/SOFTEYES 1990", 1, 0, ""},
        Case{" MUGICIAN/SOFTEYES 1990", 1, 0, ""},  // one blank short
        Case{DMBuilder::V2, 0, 0, ""}}) {
    DMBuilder b = withWaves(c.signature.c_str());
    b.arpeggioFlag(c.flag);
    ByteStream bytes = b.build();
    DMPlayer player;
    EXPECT_EQ(player.load(bytes), c.version) << c.signature << " flag " << c.flag;
    // A second stream, so that the loader reads from the start and not from where the first load()
    // stopped. The loader must agree with the player about which modules exist.
    ByteStream again = b.build();
    FileLoader loader;
    const bool found = loader.load(again) != nullptr;
    EXPECT_EQ(found, c.version != 0) << c.signature;
    EXPECT_EQ(loader.tracker(), c.name) << c.signature;
  }
}

TEST(DMLoader, SectionsTheHeaderCountsMustBeThere) {
  struct Case {
    const char* name;
    int offset;  // of a 32-bit count to overwrite, or -1
    uint32_t value;
    int cut;  // bytes taken off the end
  };
  // Counts this large also test the arithmetic: 0xFFFFFFFF waveforms of 128 bytes do not fit in 32
  // bits, where the product would wrap to -128 as a signed number and could pass a check against
  // the file size.
  for (const Case c :
       {Case{"arpeggio table one byte short", -1, 0, 1}, Case{"waveforms beyond the file", 64, 0xFFFFFFFF, 0},
        Case{"positions beyond the file", 28, 0x40000000, 0},
        Case{"instruments beyond the file", 60, 0x10000000, 0},
        Case{"sample data beyond the file", 72, 0x7FFFFFFF, 0}}) {
    DMBuilder b = withWaves();
    b.instrument(waveInstrument());
    ByteStream bytes = b.build();
    if (c.offset >= 0) {
      bytes.position(c.offset);
      bytes.writeInt(c.value);
    }
    bytes.data.resize(bytes.data.size() - static_cast<size_t>(c.cut));
    DMPlayer player;
    EXPECT_THROW(player.load(bytes), EndOfDataError) << c.name;
  }
}

TEST(DMLoader, ChipMemoryAndInstrumentsAsTheTrackerLaysThemOut) {
  DMBuilder b = withWaves();
  std::vector<int> data(100);
  for (int i = 0; i < 100; ++i) data[static_cast<size_t>(i)] = i + 1;
  b.sampleData(data);
  b.sample(DMSampleBytes{.start = 3, .end = 40, .loop = 0, .name = "oneshot"});
  b.sample(DMSampleBytes{.start = 40, .end = 100, .loop = 60, .name = "looped"});
  b.instrument(DMInstrumentBytes{.wave = 1, .waveLen = 8, .finetune = 2});
  b.instrument(DMInstrumentBytes{.wave = 32});
  b.instrument(DMInstrumentBytes{.wave = 33});
  b.instrument(DMInstrumentBytes{.wave = 40});  // no such header
  ByteStream bytes = b.build();
  DMPlayer player;
  ASSERT_EQ(player.load(bytes), DMPlayer::DIGITALMUG_V1);
  const std::vector<int>& memory = player.amiga->memory;
  EXPECT_EQ(memory[0], -128);
  EXPECT_EQ(memory[128 + 5], 2 * 5 - 128) << "waveform 1 at 128";
  const int data0 = 5 * 128;
  const int silent = data0 + 100 + 3 * MIX_BYTES;
  EXPECT_EQ(player.buffer1, data0 + 100 + MIX_BYTES);
  EXPECT_EQ(player.buffer2, data0 + 100 + 2 * MIX_BYTES);
  EXPECT_EQ(static_cast<int>(memory.size()), silent);
  EXPECT_EQ(player.amiga->loopLen, 8);

  const DMSample& wave = player.samples[1];
  EXPECT_EQ(wave.waveLen, 16);
  EXPECT_EQ(wave.finetune, 128);
  const DMSample& oneShot = player.samples[2];
  EXPECT_EQ(oneShot.pointer, data0 + 2) << "an odd start is lowered";
  EXPECT_EQ(oneShot.length, 36) << "an odd length too";
  EXPECT_EQ(oneShot.loopPtr, silent);
  EXPECT_EQ(oneShot.repeat, 8);
  EXPECT_EQ(oneShot.name, "oneshot");
  EXPECT_EQ(memory[static_cast<size_t>(oneShot.pointer)], 0);
  EXPECT_EQ(memory[static_cast<size_t>(oneShot.pointer) + 1], 0);
  EXPECT_EQ(memory[static_cast<size_t>(oneShot.pointer) + 2], 5);
  const DMSample& looped = player.samples[3];
  EXPECT_EQ(looped.pointer, data0 + 40);
  EXPECT_EQ(looped.length, 60);
  EXPECT_EQ(looped.loop, 20);
  EXPECT_EQ(looped.repeat, 40);
  EXPECT_EQ(looped.loopPtr, data0 + 60);
  EXPECT_EQ(player.samples[4].pointer, silent);
  EXPECT_EQ(player.lastSong, 7);
  EXPECT_EQ(player.title, "");
}

TEST(DMLoader, SevenVoicesWithoutSamplesMixOutsideTheWaveforms) {
  DMBuilder b = withWaves(DMBuilder::V2);
  b.instrument(waveInstrument());
  b.cell(0, 0, DMCell{.note = 30, .instrument = 1});
  Song song(b);
  // With no sample data the mix buffers must still begin behind the five waveforms. At a lower
  // address the mixing of the next three ticks would overwrite them.
  EXPECT_GE(song.player->buffer1, 5 * 128);
  song.ticks(3);
  EXPECT_EQ(song.memory(0), -128);
  EXPECT_EQ(song.memory(128 + 10), 2 * 10 - 128);
}

TEST(DMTables, PeriodsAreTheTrackersTable) {
  // The last finetune's note 56 is at index 15 * 64 + 56 = 1016, so 1017 is the first index past
  // the end. Indices outside the table give 0, which callers must not divide by.
  for (auto [index, period] : {std::pair{0, 3220},
                               {56, 127},
                               {64 - 7, 4842},
                               {64, 3232},
                               {64 + 56, 127},
                               {15 * 64 - 7, 5093},
                               {15 * 64, 3399},
                               {15 * 64 + 56, 134},
                               {1017, 0},
                               {-1, 0}})
    EXPECT_EQ(DMPlayer::periodAt(index), period) << index;
  // Each finetune lengthens block 0 by f sixteenths of a semitone; its notes -7 to -1 are an octave
  // below notes 5 to 11, within the rounding of both octaves.
  for (int f = 1; f < 16; ++f)
    for (int n = -7; n <= 56; ++n) {
      // A sixteenth of a semitone is a factor of 2^(1/192): for note 0 with finetune 1, 3220
      // becomes 3231.6 and the table has 3232. Below note 0 the base is a doubled period, which
      // doubles its rounding error too, hence the wider tolerance.
      const int base = n < 0 ? 2 * DMPlayer::periodAt(n + 12) : DMPlayer::periodAt(n);
      EXPECT_NEAR(DMPlayer::periodAt(64 * f + n), base * std::pow(2.0, f / 192.0), n < 0 ? 2.0 : 1.0)
          << f << " " << n;
    }
}

// The replay code's mix turns byte -128 into -66 at volume 32 and -33 at volume 16, and -1 into -1:
// floor(s x v / 63), in offset form.
TEST(DMTables, MixerTables) {
  DMPlayer player;
  auto volume = [&](int v, int s) { return player.volumes[static_cast<size_t>(256 * v + (s & 255))]; };
  EXPECT_EQ(volume(63, -128), 0);
  EXPECT_EQ(volume(63, 127), 255);
  EXPECT_EQ(volume(0, -77), 128);
  EXPECT_EQ(volume(32, -1), 127);
  EXPECT_EQ(volume(32, -128), 62);
  EXPECT_EQ(volume(16, -128), 95);
  EXPECT_EQ(volume(32, 100), 178);
  EXPECT_EQ(volume(32, 127), 192);
  for (auto [sum, value] : {std::pair{0, -128}, {384, -128}, {512, 0}, {600, 88}, {700, 127}, {1023, 127}})
    EXPECT_EQ(player.averages[static_cast<size_t>(sum)], value) << sum;
}

// Rows played per tick: the first row lasts the song's speed byte, later ones the nibbles in turn.
std::vector<int> rowLengths(Song& song, int rows) {
  std::vector<int> lengths;
  int last = song.player->patternPos, count = 0;
  // The limit of 200 ticks without a new row ends the loop when a song stands still. The result is
  // then too short and the comparison fails, where the test would otherwise hang.
  while (static_cast<int>(lengths.size()) < rows && count < 200) {
    song.ticks(1);
    ++count;
    if (song.player->patternPos != last) {
      lengths.push_back(count);
      count = 0;
      last = song.player->patternPos;
    }
  }
  return lengths;
}

TEST(DMPlayer, RowTimingAndSpeedEffects) {
  struct Case {
    const char* name;
    int effect, param;  // on row 2, with a note
    std::vector<int> lengths;
  };
  // The first row lasts 0x23 = 35 ticks. After it the low nibble serves as both nibbles, so rows
  // last 3 ticks. An effect on row 2 leaves that row's own length alone and counts from the next
  // one; with 0x25 the low nibble comes first: 5, 2, 5.
  for (const Case& c : {Case{"plain", 0, 0, {35, 3, 3, 3, 3}}, Case{"speed 4", 68, 4, {35, 3, 3, 4, 4}},
                        Case{"two nibbles once", 75, 0x25, {35, 3, 3, 5, 2, 5}},
                        Case{"one nibble is not two", 75, 0x05, {35, 3, 3, 3, 3}}}) {
    DMBuilder b = withWaves(DMBuilder::V1, 0x23);
    b.instrument(waveInstrument());
    b.cell(0, 2, DMCell{.note = 30, .instrument = 1, .effect = c.effect, .param = c.param});
    Song song(b);
    EXPECT_EQ(rowLengths(song, static_cast<int>(c.lengths.size())), c.lengths) << c.name;
  }
}

TEST(DMPlayer, SpeedNibbleZeroStopsTheRows) {
  DMBuilder b = withWaves(DMBuilder::V1, 2);
  b.instrument(waveInstrument());
  // As a byte, -16 is 0xF0, whose low nibble is 0. Row 1 still ends after its 2 ticks, then row 2
  // begins and lasts for good, however many ticks follow.
  b.cell(0, 1, DMCell{.note = 30, .instrument = 1, .effect = 68, .param = -16});
  Song song(b);
  song.ticks(2 + 2 + 100);
  EXPECT_EQ(song.player->patternPos, 2);
}

TEST(DMPlayer, RowsWithoutANoteAreIgnored) {
  DMBuilder b = withWaves(DMBuilder::V1, 2);
  b.instrument(waveInstrument()).instrument(DMInstrumentBytes{.wave = 1, .volume = FULL_VOLUME_WAVE});
  b.cell(0, 0, DMCell{.note = 30, .instrument = 1});
  // Note 0 makes the player skip the whole cell, so neither instrument 2 nor speed 9 may show up
  // afterwards.
  b.cell(0, 1, DMCell{.note = 0, .instrument = 2, .effect = 68, .param = 9});
  Song song(b);
  song.ticks(2 + 2 + 2);
  EXPECT_EQ(song.voice(0).sample, &song.player->samples[1]);
  // Speed 2 is kept as 0x22, the same nibble twice, which is 2 * 17 = 34.
  EXPECT_EQ(song.player->speed, 2 * 17);
}

TEST(DMPlayer, ArpeggioStepsThroughItsTableEveryTick) {
  DMBuilder b(DMBuilder::V1, 2);
  b.song(0, 6, {Position{{{0, 2}, {1, 0}, {1, 0}, {1, 0}}}});
  b.wave(flatWave(-128));
  b.instrument(DMInstrumentBytes{.wave = 0, .volume = 0, .arpeggio = 1});
  b.arpeggio(1, {0, 3, 7, 12}).arpeggio(2, {0, 5});
  b.cell(0, 0, DMCell{.note = 24, .instrument = 1});
  b.cell(0, 1, DMCell{.note = 24, .instrument = 1, .effect = 73, .param = 2 + 8});
  Song song(b);
  // Note 24 transposed by 2: notes 26, 29, 33, 38, then 26 again, and the rest of the table is 0.
  std::vector<int> periods;
  for (int t = 0; t < 6; ++t) {
    song.ticks(1);
    periods.push_back(song.channel(0).audper);
  }
  EXPECT_EQ(periods, (std::vector<int>{717, 603, 479, 359, 717, 717}));
  // These are the first two ticks of row 1. The second one reads entry 1 of the new table, the 5.
  song.ticks(2);
  EXPECT_EQ(song.channel(0).audper, 537) << "effect 73 chose table 2 (param AND 7): note 24 + 5 + 2";
  // The effect stores its choice in the instrument itself, so later notes of that instrument use
  // table 2 as well.
  EXPECT_EQ(song.player->samples[1].arpeggio, 2);
}

TEST(DMPlayer, PortamentoSlidesToItsTargetAndHolds) {
  struct Case {
    const char* name;
    DMCell row1;
    std::vector<int> periods;  // from row 1's first tick
  };
  for (const Case& c : {
           // effect 36: towards note 36 (403) from note 24 (805) by 100 a tick; the tick that passes the
           // target plays the overshoot, the target holds after it.
           Case{"towards effect's note",
                {.note = 24, .instrument = 1, .effect = 36, .param = 100},
                {705, 605, 505, 405, 305, 403, 403}},
           Case{"param 0 does nothing",
                {.note = 24, .instrument = 1, .effect = 36, .param = 0},
                {805, 805, 805}},
           // effect 74: the row's note (12: 1610) is the target, the playing note (20: 1014) stays; a
           // negative param raises the period.
           Case{"to the row's note",
                {.note = 12, .effect = 74, .param = -100},
                {1114, 1214, 1314, 1414, 1514, 1614, 1610}},
       }) {
    // Rows of 8 ticks are longer than the longest list of periods, so row 2 cannot disturb the
    // slide.
    DMBuilder b = withWaves(DMBuilder::V1, 8);
    b.instrument(waveInstrument());
    b.cell(0, 0, DMCell{.note = 20, .instrument = 1});
    b.cell(0, 1, c.row1);
    Song song(b);
    song.ticks(8);
    std::vector<int> periods;
    for (size_t t = 0; t < c.periods.size(); ++t) {
      song.ticks(1);
      periods.push_back(song.channel(0).audper);
    }
    EXPECT_EQ(periods, c.periods) << c.name;
  }
}

TEST(DMPlayer, EnvelopeLoopsOnlyOnBitOne) {
  // Step 0 is full volume, the others fall silent towards step 127 (31); the envelope reaches its
  // end on the 128th tick.
  for (auto [loopByte, volume] : {std::pair{0, 31}, {1, 31}, {2, 63}, {3, 63}}) {
    DMBuilder b = withWaves(DMBuilder::V1, 3);
    // Reads as volume (127 - byte) / 4: -128 is 63, step 1 holds 126 and gives 0, and step 127
    // holds 0 and gives 31.
    b.wave(waveOf([](int k) { return k == 0 ? -128 : 127 - k; }));
    b.instrument(DMInstrumentBytes{.wave = 1, .volume = 5, .volumeSpeed = 1, .volumeLoop = loopByte});
    b.cell(0, 0, DMCell{.note = 30, .instrument = 1});
    Song song(b);
    song.ticks(1);
    // The first tick already plays step 1, not the loud step 0. That is why 126 more ticks lead to
    // step 127 and the one after them decides between looping and stopping.
    EXPECT_EQ(song.channel(0).audvol, (127 - 126) >> 2);
    song.ticks(126);
    EXPECT_EQ(song.channel(0).audvol, 31);
    song.ticks(1);
    EXPECT_EQ(song.voice(0).volume, volume) << "loop byte " << loopByte;
    // The counter at 0 is what stops an envelope. It keeps running for loop bytes 2 and 3, which
    // have bit 1 set, while bit 0 makes no difference.
    EXPECT_EQ(song.voice(0).volumeCtr != 0, volume == 63) << "loop byte " << loopByte;
  }
}

TEST(DMWaveEffects, OneRunOfEachEffect) {
  // The note copies source 1 (byte k = 2k - 128) over waveform 0; the effect then runs on the same
  // tick. Source 2 is 100 throughout unless said.
  struct Case {
    int effect;
    int source2;
    std::vector<std::pair<int, int>> bytes;  // (index, value) after the run
  };
  // Some of the values traced: effect 2 averages the sources, (-128 + 100) / 2 = -14. Effects 3
  // and 4 turn the wave by one byte to either side, so byte 0 becomes the old byte 1 or the old
  // byte 127. Effect 5 reads every second byte and effect 6 reads each byte twice.
  for (const Case& c : {
           // The averaging leaves byte 127 as it was, at 126. Bytes 0 and 126 become the mean of
           // themselves and their right neighbour: (-128 - 126) / 2 = -127.
           Case{1, PLUS_WAVE, {{0, -127}, {126, 125}, {127, 126}}},
           Case{2, PLUS_WAVE, {{0, -14}, {127, 113}}},
           Case{3, PLUS_WAVE, {{0, -126}, {127, -128}}},
           Case{4, PLUS_WAVE, {{0, 126}, {1, -128}}},
           Case{5, PLUS_WAVE, {{1, -124}, {63, 124}, {65, -124}}},
           Case{6, PLUS_WAVE, {{0, -128}, {1, -128}, {126, -2}, {127, -2}}},
           Case{7, PLUS_WAVE, {{0, 128}, {1, -126}}},
           Case{8, PLUS_WAVE, {{0, -125}, {1, -23}, {2, 79}}},
           Case{9, PLUS_WAVE, {{0, -28}, {127, -30}}},
           Case{9, MINUS_WAVE, {{0, -228}, {127, 26}}},
           Case{10, PLUS_WAVE, {{0, -128}, {1, -127}}},
           Case{11, PLUS_WAVE, {{0, 94}}},
           Case{12, PLUS_WAVE, {{0, 79}}},
           Case{14, PLUS_WAVE, {{0, 128}, {1, -126}, {2, 124}}},
           Case{15, PLUS_WAVE, {{0, -127}, {127, 126}}},
       }) {
    DMBuilder b = withWaves();
    DMInstrumentBytes i = waveInstrument(c.effect);
    i.source2 = c.source2;
    b.instrument(i);
    b.cell(0, 0, DMCell{.note = 30, .instrument = 1});
    Song song(b);
    song.ticks(1);
    // Memory cells are ints and can leave the byte range. Negating -128 gives 128, and effect 9
    // brings 226 back to -30 but leaves -228 as it is, so the expected values must not be narrowed
    // to bytes.
    for (auto [index, value] : c.bytes)
      EXPECT_EQ(song.memory(TARGET + index), value) << "effect " << c.effect << " byte " << index;
  }
}

TEST(DMWaveEffects, CountdownSharingAndTheSevenVoicePlayer) {
  for (const char* signature : {DMBuilder::V1, DMBuilder::V2}) {
    DMBuilder b = withWaves(signature);
    DMInstrumentBytes i = waveInstrument(3);
    // Speed 2 means a run on every third tick. The wave turns by one byte a run, which raises byte
    // 0 of the ramp by 2: -126 on tick 3 and -124 on tick 6.
    i.effectSpeed = 2;
    b.instrument(i);
    // Voices 0 and 1 play the instrument: it still turns once a run.
    b.song(0, 1, {Position{{{0, 0}, {0, 0}, {1, 0}, {1, 0}}}});
    b.cell(0, 0, DMCell{.note = 30, .instrument = 1});
    Song song(b);
    std::vector<int> first;
    for (int t = 0; t < 6; ++t) {
      song.ticks(1);
      first.push_back(song.memory(TARGET));
    }
    // Digital Mugician quirk: the seven-voice player runs the effects as well.
    EXPECT_EQ(first, (std::vector<int>{-128, -128, -126, -126, -126, -124})) << signature;
  }
}

TEST(DMPlayer, EffectSixtyFourKeepsTheRewrittenWave) {
  DMBuilder b = withWaves(DMBuilder::V1, 2);
  b.instrument(waveInstrument(3));
  b.cell(0, 0, DMCell{.note = 30, .instrument = 1});
  b.cell(0, 1, DMCell{.note = 30, .instrument = 1, .effect = 64});
  b.cell(0, 2, DMCell{.note = 30, .instrument = 1});
  Song song(b);
  // The instrument's effect speed is 0, so the wave turns on each of the four ticks, two per row.
  // A fresh copy at row 1 would leave byte 0 at -124 here.
  song.ticks(4);
  EXPECT_EQ(song.memory(TARGET), -128 + 2 * 4) << "four turns, no fresh copy at row 1";
  song.ticks(1);
  EXPECT_EQ(song.memory(TARGET), -126) << "row 2 starts again from source 1";
}

// A seven-voice module whose voices 3 to 6 play sampled sounds at the periods given.
struct MixCase {
  const char* name;
  std::array<int, 4> instruments;          // 0: nothing on that voice
  std::vector<std::pair<int, int>> bytes;  // (index, value) of the buffer filled in the first tick
};

DMBuilder mixModule(const std::array<int, 4>& instruments,
                    std::pair<int, int> noteAndFinetune = noteOf(MIX_PERIOD)) {
  DMBuilder b(DMBuilder::V2, 6);
  b.song(0, 1, {Position{{{5, 0}, {5, 0}, {5, 0}, {5, 0}}}});
  b.song(1, 1, {Position{{{1, 0}, {2, 0}, {3, 0}, {4, 0}}}});
  b.wave(flatWave(-128));
  std::vector<int> data;
  for (int i = 0; i < 1000; ++i) data.push_back(i % 100 - 50);
  for (int i = 0; i < 1000; ++i) data.push_back(64);
  for (int i = 0; i < 1000; ++i) data.push_back(-128);
  b.sampleData(data);
  b.sample({.start = 0, .end = 1000})
      .sample({.start = 1000, .end = 2000})
      .sample({.start = 2000, .end = 3000});
  const auto [note, finetune] = noteAndFinetune;
  for (int s = 0; s < 3; ++s)
    b.instrument(DMInstrumentBytes{.wave = 32 + s, .volume = 0, .volumeSpeed = 1, .finetune = finetune});
  for (int v = 0; v < 4; ++v)
    if (instruments[static_cast<size_t>(v)])
      b.cell(1 + v, 0, DMCell{.note = note, .instrument = instruments[static_cast<size_t>(v)]});
  return b;
}

TEST(DMMix, VoicesThreeToSixAreSummedIntoChannelThree) {
  for (const MixCase& c : {
           MixCase{"one voice at the mix period copies its sample",
                   {1, 0, 0, 0},
                   {{0, 0}, {1, 0}, {2, -48}, {60, 10}, {439, -11}}},
           MixCase{"two voices add", {1, 2, 0, 0}, {{2, 16}, {60, 74}}},
           MixCase{"sums clip high", {2, 2, 0, 0}, {{2, 127}}},
           MixCase{"and low", {3, 3, 3, 1}, {{2, -128}, {60, -128}}},
           MixCase{"voice order does not matter", {0, 0, 2, 1}, {{2, 16}, {60, 74}}},
       }) {
    Song song(mixModule(c.instruments));
    song.ticks(1);
    AmigaChannel& mixed = song.channel(3);
    EXPECT_EQ(mixed.pointer, song.player->buffer2) << c.name;
    EXPECT_EQ(mixed.length, MIX_BYTES);
    EXPECT_EQ(mixed.audper, MIX_PERIOD);
    EXPECT_EQ(mixed.audvol, 64);
    for (auto [index, value] : c.bytes)
      EXPECT_EQ(song.memory(mixed.pointer + index), value) << c.name << " " << index;
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_EQ(song.channel(ch).audvol, 0) << "the mixed voices stay off " << ch;
  }
}

TEST(DMMix, BuffersAlternateAndTheVoiceReadsOn) {
  Song song(mixModule({1, 0, 0, 0}));
  song.ticks(1);
  const int first = song.channel(3).pointer;
  song.ticks(1);
  const int second = song.channel(3).pointer;
  EXPECT_NE(first, second);
  EXPECT_EQ(song.voice(3).mixPtr, song.player->samples[1].pointer + 2 * MIX_BYTES);
  // Byte 440 of the sample, then 441, ...: (440 % 100) - 50 = -10.
  EXPECT_EQ(song.memory(second), -10);
  EXPECT_EQ(song.memory(second + 10), 0);
  song.ticks(1);
  EXPECT_EQ(song.channel(3).pointer, first);
}

TEST(DMMix, SlowerPeriodsReadFewerBytesAndLowOnesMute) {
  struct Case {
    const char* name;
    std::pair<int, int> noteAndFinetune;
    int advance;  // bytes a tick
    int mute;
  };
  for (const Case& c : {Case{"period 163", noteOf(MIX_PERIOD), MIX_BYTES, 0},
                        // 8 fraction bits, truncated: at period 326 the step is exactly one half.
                        Case{"period 326", noteOf(326), MIX_BYTES / 2, 0},
                        // The bytes a tick that the replay code's render reads at these periods.
                        Case{"period 805", noteOf(805), 87, 0}, Case{"period 403", noteOf(403), 177, 0},
                        Case{"period 2277", noteOf(2277), 30, 0}, Case{"period 142", noteOf(142), 503, 0},
                        Case{"off the period table", {250, 15}, 0, 1}}) {
    Song song(mixModule({1, 0, 0, 0}, c.noteAndFinetune));
    song.ticks(1);
    const int start = song.player->samples[1].pointer;
    EXPECT_EQ(song.voice(3).mixPtr - start, c.advance) << c.name;
    EXPECT_EQ(song.voice(3).mixMute, c.mute) << c.name;
  }
}

TEST(DMMix, AWaveformOnAMixedVoiceStartsNothing) {
  DMBuilder b = mixModule({0, 0, 0, 0});
  // Wave 0 is a waveform, not a sample header. It becomes instrument 4 because mixModule() has
  // already added three.
  b.instrument(DMInstrumentBytes{.wave = 0, .volume = 0, .volumeSpeed = 1});
  b.cell(1, 0, DMCell{.note = 30, .instrument = 4});
  Song song(b);
  song.ticks(1);
  EXPECT_EQ(song.voice(3).mixMute, 1);
  EXPECT_EQ(song.memory(song.channel(3).pointer + 5), 0);
}

// Frames rendered until the song completes.
long long renderedFrames(const DMBuilder& b) {
  Song song(b);
  // The output stops running once the song completes. The limit of 400 pulls ends the loop for a
  // song that fails to do so, and the frame count then gives it away.
  for (int i = 0; i < 400 && song.output->isRunning(); ++i) song.output->pull();
  return song.output->framesRendered();
}

// Four-voice ticks last 20 ms; seven-voice ones a buffer of 440 bytes at period 163, 891.72 frames, as
// the replay code's render of a seven-voice song has them.
TEST(DMPlayer, TheSongEndsAfterItsLastPosition) {
  struct Case {
    const char* name;
    const char* signature;
    DMCell cell;
    int ticks;
    double tickFrames;
  };
  const double sevenVoiceTick = MIX_BYTES * MIX_PERIOD / Amiga::PAL_CLOCK;
  for (const Case& c : {Case{"two positions of 64 rows", DMBuilder::V1, {}, 128, 882},
                        Case{"pattern length 16",
                             DMBuilder::V1,
                             {.note = 30, .instrument = 1, .effect = 67, .param = 16},
                             32,
                             882},
                        Case{"seven voices", DMBuilder::V2, {}, 128, sevenVoiceTick}}) {
    DMBuilder b = withWaves(c.signature);
    b.instrument(waveInstrument());
    b.song(0, 1, {Position{{{0, 0}, {1, 0}, {1, 0}, {1, 0}}}, Position{{{0, 0}, {1, 0}, {1, 0}, {1, 0}}}});
    b.cell(0, 0, c.cell);
    EXPECT_NEAR(static_cast<double>(renderedFrames(b)), c.ticks * c.tickFrames, 1.0) << c.name;
  }
  EXPECT_NEAR(sevenVoiceTick, 891.72, 0.01);
}

// The first frames of a song's left side: voices 0 and 3.
std::vector<float> leftFrames(const DMBuilder& b, int frames) {
  Song song(b);
  const AudioBlock& block = song.output->pull();
  std::vector<float> left;
  for (int i = 0; i < std::min(frames, block.frames()); ++i) left.push_back(block.data()[2 * i]);
  return left;
}

int firstSound(const std::vector<float>& frames) {
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i] != 0) return static_cast<int>(i);
  return -1;
}

// In the replay code the tick comes just after channel 3 has taken its next buffer: what a tick mixes
// is heard from the next tick on, as in its render, where a mixed note starts a tick after a
// hardware note of the same row.
TEST(DMMix, ABufferIsHeardFromTheTickAfterTheOneThatMixedIt) {
  const std::vector<float> left = leftFrames(mixModule({1, 0, 0, 0}), 4000);
  const int tick = static_cast<int>(MIX_BYTES * MIX_PERIOD / Amiga::PAL_CLOCK);
  const int first = firstSound(left);
  EXPECT_GT(first, tick - 8);
  EXPECT_LT(first, tick + 8);
}

// The seven-voice player switches its own channels back on once the software mix is done: a new note
// on voices 0 to 2 starts about 12 ms into the tick (511 to 548 silent frames in the replay code's
// renders); the four-voice player starts it at once.
TEST(DMPlayer, SevenVoiceNotesStartAfterTheMix) {
  for (const char* signature : {DMBuilder::V1, DMBuilder::V2}) {
    DMBuilder b = withWaves(signature);
    b.instrument(
        DMInstrumentBytes{.wave = PLUS_WAVE, .waveLen = 64, .volume = FULL_VOLUME_WAVE, .volumeSpeed = 1});
    b.cell(0, 0, DMCell{.note = 30, .instrument = 1});
    const int first = firstSound(leftFrames(b, 2000));
    if (std::string(signature) == DMBuilder::V1) {
      EXPECT_GE(first, 0);
      EXPECT_LT(first, 8);
    } else {
      EXPECT_GT(first, 511);
      EXPECT_LT(first, 570);
    }
  }
}

TEST(DMPlayer, SubsongsOfTheSevenVoicePlayerComeInPairs) {
  DMBuilder b = withWaves(DMBuilder::V2);
  b.instrument(waveInstrument());
  b.song(2, 3, {Position{{{0, 0}, {1, 0}, {1, 0}, {1, 0}}}});
  b.song(3, 3, {Position{{{1, 0}, {1, 0}, {1, 0}, {1, 0}}}});
  ByteStream bytes = b.build();
  DMPlayer player;
  ASSERT_EQ(player.load(bytes), DMPlayer::DIGITALMUG_V2);
  // An odd number names the second song of a pair. play() must lower it to 2 and take songs 2 and
  // 3 together; starting at 3 would pair it with song 4.
  player.playSong = 3;
  player.play(std::make_shared<OfflineOutput>());
  EXPECT_EQ(player.playSong, 2);
  EXPECT_EQ(player.song1, &player.songs[2]);
  EXPECT_EQ(player.song2, &player.songs[3]);
  EXPECT_EQ(player.tick, 3);
}

// Three seconds of the module, rendered with capture on.
std::vector<uint8_t> render(DMPlayer& player) {
  // Capture must be on before play() starts, and the waveform is read after stop().
  player.record = 1;
  auto output = std::make_shared<OfflineOutput>();
  player.play(output);
  for (int i = 0; i < 16 && output->isRunning(); ++i) output->pull();
  player.stop();
  return player.waveform().data;
}

// Three instruments whose wave effects (negation, warp, add) and arpeggio change as the song plays;
// effect 66 keeps the rewritten waveform from one note to the next.
void addRewritingNotes(DMBuilder& b, int firstInstrument, int pattern, int wave) {
  // The instruments get consecutive numbers, so firstInstrument must be one more than the number
  // the builder already holds: 1 for a fresh module, 4 after mixModule().
  for (int effect : {7, 8, 9})
    b.instrument(DMInstrumentBytes{.wave = wave,
                                   .volume = FULL_VOLUME_WAVE,
                                   .volumeSpeed = 1,
                                   .arpeggio = 1,
                                   .effect = effect,
                                   .source1 = RAMP_WAVE,
                                   .source2 = PLUS_WAVE});
  b.arpeggio(1, {0, 12}).arpeggio(3, {0, 7, 5});
  b.cell(pattern, 0, DMCell{.note = 30, .instrument = firstInstrument, .effect = 66});
  b.cell(pattern, 8, DMCell{.note = 31, .instrument = firstInstrument + 1, .effect = 66});
  // Effect 73 switches this instrument from arpeggio table 1 to 3 for good. A second playback
  // sounds like the first only if play() restores the instrument's own table.
  b.cell(pattern, 16, DMCell{.note = 32, .instrument = firstInstrument + 2, .effect = 73, .param = 3});
}

TEST(DMPlayer, EveryPlaybackStartsAlike) {
  DMBuilder four = withWaves(DMBuilder::V1, 2);
  addRewritingNotes(four, 1, 0, TARGET_WAVE);
  DMBuilder seven = mixModule({1, 2, 0, 0});
  // mixModule() has a single waveform, so these two become numbers 1 and 2, the RAMP_WAVE and
  // PLUS_WAVE that the instruments name as sources.
  seven.wave(waveOf([](int k) { return 2 * k - 128; })).wave(flatWave(100));
  // Here the instruments rewrite the ramp itself, which is also their source 1. What one playback
  // leaves behind would therefore feed into the next unless play() restores the waveforms.
  addRewritingNotes(seven, 4, 5, RAMP_WAVE);
  for (const DMBuilder* b : {&four, &seven}) {
    ByteStream bytes = b->build();
    DMPlayer player;
    ASSERT_NE(player.load(bytes), 0);
    // Both songs are shorter than the three seconds rendered, 128 and 64 ticks, so without looping
    // the output would stop early.
    player.loopSong = 1;
    const std::vector<uint8_t> first = render(player);
    const std::vector<uint8_t> second = render(player);
    // Two empty renders would be equal as well, so their size is checked first.
    ASSERT_GT(first.size(), 44u + 100000u);
    EXPECT_TRUE(first == second) << "version " << player.version;
  }
}

TEST(DMPlayer, HostileIndicesPlayWithoutHarm) {
  for (const char* signature : {DMBuilder::V1, DMBuilder::V2}) {
    DMBuilder b(signature, 1);
    // The module has pattern 0 alone, while the positions ask for 200 and 255 and use transposes
    // at both ends of the signed byte.
    b.song(0, 0x11, {Position{{{0, 127}, {200, -128}, {0, 0}, {0, 5}}}}, 9);
    b.song(1, 0x11, {Position{{{0, 0}, {0, -100}, {255, 0}, {0, 0}}}});
    b.wave(flatWave(-128));
    b.sampleData(std::vector<int>(64, 33));
    // The first header ends before it starts and loops far outside the data; the second has the
    // largest 32-bit number for both ends, so end minus start is 0.
    b.sample({.start = 60, .end = 2, .loop = 9999}).sample({.start = 0xFFFFFFFF, .end = 0xFFFFFFFF});
    b.instrument(DMInstrumentBytes{.wave = 31,
                                   .waveLen = 255,
                                   .volume = 255,
                                   .volumeSpeed = 1,
                                   .arpeggio = 200,
                                   .pitch = 255,
                                   .effectStep = 255,
                                   .finetune = 255,
                                   .pitchLoop = 250,
                                   .effect = 14,
                                   .source1 = 255,
                                   .source2 = 255});
    b.instrument(DMInstrumentBytes{.wave = 0,
                                   .waveLen = 0,
                                   .volume = 0,
                                   .volumeSpeed = 1,
                                   .pitch = 0,
                                   .effectStep = 200,
                                   .effect = 7,
                                   .source1 = 0,
                                   .source2 = 0});
    b.instrument(DMInstrumentBytes{.wave = 32, .volume = 0, .volumeSpeed = 1});
    b.instrument(DMInstrumentBytes{.wave = 33, .volume = 0, .volumeSpeed = 1});
    // Notes run from 1 to 253 and reach beyond the period table. Instruments cycle through 1 to 5,
    // of which 5 does not exist, and every seventh row adds 40. Row 7, for example, has note 29,
    // instrument 43, effect 35 and param 3.
    for (int row = 0; row < 64; ++row)
      b.cell(0, row,
             DMCell{.note = 1 + row * 4,
                    .instrument = 1 + row % 5 + (row % 7 == 0 ? 40 : 0),
                    .effect = row % 3 ? row * 5 % 256 : 0,
                    .param = row * 37 % 256});
    ByteStream bytes = b.build();
    DMPlayer player;
    ASSERT_NE(player.load(bytes), 0);
    auto output = std::make_shared<OfflineOutput>();
    player.loopSong = 1;
    player.play(output);
    double peak = 0;
    for (int i = 0; i < 40; ++i) {
      const AudioBlock& block = output->pull();
      // A block holds two samples per frame, hence 2 * frames(). What is checked is that the peak
      // stays within full scale.
      for (int k = 0; k < 2 * block.frames(); ++k) peak = std::max(peak, std::fabs(double{block.data()[k]}));
    }
    EXPECT_LE(peak, 1.0) << signature;
  }
}

}  // namespace
}  // namespace trackplay
