// BP SoundMon rules, driven tick by tick on modules built in code.
#include <gtest/gtest.h>

#include <functional>

#include "BpBuilder.h"
#include "trackplay/FileLoader.h"
#include "trackplay/soundmon/BPPlayer.h"

namespace trackplay {
namespace {

using test::BpInstrument;
using test::BpModule;

// Checks the SoundMon loader and player against periods, volumes and waveform bytes worked out by
// hand. sampled and synthetic describe instruments, oneNote puts one into a module, and Song loads
// that module and starts it. Tests then advance it with process(), one tick a call, and read the
// voices, the channel registers and the sample memory. The modulators of synthetic instruments
// rewrite their waveform in that memory, so many tests look at the bytes themselves. At six ticks
// a row, tick 1 reads row 0 and tick 7 reads row 1, and state builds up from tick to tick.
constexpr int NOTE_13 = 428;  // PERIODS[13 + 35]

// Lengths are in words but loopStart is in bytes: sampled(200, 100, 25) loads as 400 bytes with a
// 50-byte loop at byte 100. The default loop of one word makes a one-shot.
BpInstrument sampled(int words = 100, int loopStart = 0, int loopWords = 1, int volume = 64) {
  BpInstrument i;
  i.words = words;
  i.loopStart = loopStart;
  i.loopWords = loopWords;
  i.volume = volume;
  return i;
}

// A synthetic instrument on table 0; the test switches its modulators on.
BpInstrument synthetic(int volume = 64) {
  BpInstrument i;
  i.synth = true;
  i.volume = volume;
  i.fxSpeed = i.modSpeed = 1;
  return i;
}

std::array<int8_t, 64> tableOf(std::initializer_list<int> head, int rest = 0) {
  std::array<int8_t, 64> t{};
  t.fill(static_cast<int8_t>(rest));
  size_t k = 0;
  // The head overwrites the filler from entry 0. It must not hold more than 64 values, as the
  // index is not checked.
  for (int v : head) t[k++] = static_cast<int8_t>(v);
  return t;
}

// Table 0 holds the waveform 0, 1, ..., 31, then 32 bytes of 100.
std::array<int8_t, 64> rampTable() {
  std::array<int8_t, 64> t{};
  for (int k = 0; k < 64; ++k) t[static_cast<size_t>(k)] = static_cast<int8_t>(k < 32 ? k : 100);
  return t;
}

// Voice 0 plays note 13 with instrument 1 on row 0.
BpModule oneNote(BpInstrument instrument, int version = 3) {
  BpModule m;
  m.version = version;
  m.instrument(1) = std::move(instrument);
  // The cell lists note, instrument, command and parameter. Patterns and instruments are numbered
  // from 1, rows from 0.
  m.cell(1, 0) = {13, 1, 0, 0};
  return m;
}

struct Song {
  std::shared_ptr<BPPlayer> player = std::make_shared<BPPlayer>();
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();

  explicit Song(const BpModule& module) {
    ByteStream bytes = module.stream();
    // ASSERT macros return from the function and cannot be used in a constructor, so a failed load
    // is reported here and the code goes on to play().
    EXPECT_NE(player->load(bytes), 0);
    player->play(output);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) player->process();
  }
  // The channel's period on each of the next n ticks.
  std::vector<int> periods(int n, int v = 0) {
    // Every entry costs one tick, so the call moves the song on for all voices, not just the one
    // it reads.
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
      ticks(1);
      out.push_back(channel(v).audper);
    }
    return out;
  }
  BPVoice& voice(int v = 0) { return player->voices[static_cast<size_t>(v)]; }
  AmigaChannel& channel(int v = 0) { return player->amiga->channels[static_cast<size_t>(v)]; }
  // Returns a reference, so tests can change a waveform while it plays as well as read it. Offsets
  // count from the first table: table n begins at n x 64, and sampled data follows the tables.
  int& memory(int offset) { return player->amiga->memory[static_cast<size_t>(offset)]; }
};

TEST(BPLoader, TagDecidesTheVersion) {
  struct Case {
    int version;
    const char* tag;  // written over the tag when not null
    int expected;
    const char* name;
  };
  for (const Case c :
       {Case{1, nullptr, 1, "BP SoundMon V1"}, Case{2, nullptr, 2, "BP SoundMon V2"},
        Case{3, nullptr, 3, "BP SoundMon V3"}, Case{3, "V.4", 0, ""}, Case{1, "BPSX", 0, ""}}) {
    SCOPED_TRACE(c.expected);
    BpModule m = oneNote(sampled(), c.version);
    m.title = "TITLE";
    std::vector<uint8_t> bytes = m.bytes();
    // The tag sits behind the 26-byte title. Three letters are copied; the fourth character of the
    // version 1 tag is set on its own, which turns it into BPSX.
    if (c.tag) std::copy(c.tag, c.tag + 3, bytes.begin() + 26);
    if (c.tag && c.version == 1) bytes[29] = 'X';
    ByteStream stream(bytes);
    FileLoader loader;
    const auto player = loader.load(stream);
    // A refused module gives a null player, which counts as version 0 and goes with an empty
    // tracker name.
    EXPECT_EQ(player ? player->version : 0, c.expected);
    EXPECT_EQ(loader.tracker(), c.name);
    if (player) {
      EXPECT_EQ(player->title, "TITLE");
    }
  }
}

TEST(BPLoader, SongsWithoutPositionsAreRefusedAndCutDataEndTheLoad) {
  BpModule m = oneNote(sampled());
  m.positions.clear();
  m.patterns.clear();
  ByteStream empty = m.stream();
  BPPlayer player;
  EXPECT_EQ(player.load(empty), 0);

  // With an instrument of length 0 there is no sample data after the pattern, so cutting the last
  // byte really shortens the pattern.
  std::vector<uint8_t> bytes = oneNote(sampled(0)).bytes();
  bytes.resize(bytes.size() - 1);  // the pattern lacks its last byte
  ByteStream cut(bytes);
  EXPECT_THROW(player.load(cut), EndOfDataError);
}

TEST(BPLoader, InstrumentLayoutsOfEachVersion) {
  for (const int version : {2, 3}) {
    SCOPED_TRACE(version);
    BpInstrument s = synthetic(40);
    s.table = 1;
    s.waveWords = 8;
    // The numbers in these settings mostly differ from one another, so that a field read from the
    // wrong place shows up in the checks below.
    s.adsrControl = 2, s.adsrTable = 2, s.adsrLen = 300, s.adsrSpeed = 3;
    s.lfoControl = 1, s.lfoTable = 3, s.lfoDepth = 4, s.lfoLen = 5, s.lfoDelay = 6, s.lfoSpeed = 7;
    s.egControl = 1, s.egTable = 1, s.egLen = 9, s.egDelay = 10, s.egSpeed = 11;
    s.fxControl = 2, s.fxSpeed = 13, s.fxDelay = 14;
    s.modControl = 1, s.modTable = 3, s.modLen = 16, s.modDelay = 17, s.modSpeed = 18;
    BpModule m = oneNote(s, version);
    m.tables = {rampTable(), rampTable(), tableOf({-128}), tableOf({5})};
    m.instrument(2) = sampled(200, 100, 25, 30);
    m.instrument(3) = sampled(200, 380, 20);
    m.instrument(4) = sampled(0);
    Song song(m);
    const BPSample& i = song.player->samples[1];
    EXPECT_EQ(i.synth, 1);
    // Table numbers are loaded as byte offsets: table 1 becomes 64, and the envelope's table 2 and
    // the LFO's table 3 become 128 and 192. Wave lengths double from words to bytes, 8 to 16.
    EXPECT_EQ(i.pointer, 64);
    EXPECT_EQ(i.length, 16);
    EXPECT_EQ(std::vector<int>({i.adsrControl, i.adsrTable, i.adsrLen, i.adsrSpeed}),
              std::vector<int>({2, 128, 300, 3}));
    EXPECT_EQ(std::vector<int>({i.lfoControl, i.lfoTable, i.lfoDepth, i.lfoLen, i.lfoDelay, i.lfoSpeed}),
              std::vector<int>({1, 192, 4, 5, 6, 7}));
    EXPECT_EQ(std::vector<int>({i.egControl, i.egTable, i.egLen, i.egDelay, i.egSpeed}),
              std::vector<int>({1, 64, 9, 10, 11}));
    EXPECT_EQ(i.volume, 40);
    if (version == 3) {
      EXPECT_EQ(std::vector<int>({i.fxControl, i.fxSpeed, i.fxDelay}), std::vector<int>({2, 13, 14}));
      EXPECT_EQ(std::vector<int>({i.modControl, i.modTable, i.modLen, i.modDelay, i.modSpeed}),
                std::vector<int>({1, 192, 16, 17, 18}));
    } else {
      // The version 2 layout does not carry the FX and MOD settings, so the values set above are
      // not expected back: the controls read 0 and the speeds 1.
      EXPECT_EQ(std::vector<int>({i.fxControl, i.fxSpeed, i.modControl, i.modSpeed}),
                std::vector<int>({0, 1, 0, 1}));
    }
    EXPECT_EQ(song.memory(3 * 64), 5) << "table n lies at n x 64";
    const BPSample& looped = song.player->samples[2];
    // Sampled data begins behind the four tables, at 256. Instrument 2 has 400 bytes, so
    // instrument 3 starts at 656.
    EXPECT_EQ(looped.pointer, 4 * 64);
    EXPECT_EQ(std::vector<int>({looped.length, looped.loop, looped.repeat, looped.volume}),
              std::vector<int>({400, 100, 50, 30}));
    EXPECT_EQ(looped.loopPtr, looped.pointer + 100);
    EXPECT_EQ(song.player->samples[3].pointer, 4 * 64 + 400);
    // The loop starts at byte 380 and asks for 40 bytes, which would end at 420 in a sample of
    // 400, so 20 are left.
    EXPECT_EQ(song.player->samples[3].repeat, 20) << "a loop reaching the end is cut to it";
    EXPECT_EQ(song.player->samples[4].pointer, -1);
    EXPECT_EQ(song.player->samples[4].repeat, 2);
  }
}

TEST(BPRows, ArpeggioPhaseIsSharedAndNotRestartedByRows) {
  BpModule m = oneNote(sampled());
  m.cell(1, 0) = {13, 1, 0, 0x37};
  m.cell(1, 1) = {13, 1, 0, 0x37};
  Song song(m);
  // The cycle runs over four ticks: low nibble (seven notes up, 286), high nibble (three up, 360),
  // then the plain note twice. Tick 7 is the low nibble's turn, but row 1 sets the plain 428 on
  // it. Tick 8 goes on with 360, which shows that the new note did not restart the cycle.
  EXPECT_EQ(song.periods(8), std::vector<int>({428, 428, 286, 360, 428, 428, 428, 360}));
}

TEST(BPRows, Version3VibratoTruncatesTheRealSum) {
  BpModule m = oneNote(sampled());
  m.cell(1, 0) = {13, 1, 6, 3};
  Song song(m);
  // The tick that starts the note is left out; the vibrato shows on the ticks after it.
  song.ticks(1);
  // The global phases 2 to 7, then 0 and 1.
  EXPECT_EQ(song.periods(8), std::vector<int>({470, 449, 428, 406, 385, 406, 428, 449}));
}

TEST(BPRows, Command10KeepsTheNoteOrTheInstrumentUntransposed) {
  struct Case {
    int param, note, instrument;
  };
  for (const Case c : {Case{0x00, 25, 3}, Case{0x10, 13, 3}, Case{0x01, 25, 1}, Case{0x11, 13, 1}}) {
    SCOPED_TRACE(c.param);
    BpModule m = oneNote(sampled());
    m.cell(1, 0) = {13, 1, 10, c.param};
    // The step holds pattern 1, an instrument transpose of 2 and a note transpose of 12. Plainly
    // transposed, note 13 becomes 25 and instrument 1 becomes 3. A set high nibble in the
    // parameter keeps the note, a set low nibble keeps the instrument.
    m.step(0, 0) = {1, 2, 12};
    Song song(m);
    song.ticks(1);
    EXPECT_EQ(song.voice().note, c.note);
    EXPECT_EQ(song.voice().sample, c.instrument);
  }
}

TEST(BPRows, TheInstrumentTransposeAddsUpWithoutInstrumentNumbers) {
  BpModule m = oneNote(sampled());
  // Instrument number 0 keeps the voice's current instrument, and the transpose of 2 is added to
  // that one again: 1 + 2 = 3, then 5, 7 and 9.
  for (int r = 1; r < 4; ++r) m.cell(1, r) = {13, 0, 0, 0};
  m.step(0, 0) = {1, 2, 0};
  Song song(m);
  std::vector<int> instruments;
  for (int r = 0; r < 4; ++r) {
    song.ticks(r ? 6 : 1);
    instruments.push_back(song.voice().sample);
  }
  EXPECT_EQ(instruments, std::vector<int>({3, 5, 7, 9}));
}

TEST(BPRows, Commands13To15ChangeTheNoteWithoutARestart) {
  struct Case {
    int command, fx, adsr;
  };
  // The three commands differ in what they start again: 13 sets both the FX and the envelope
  // control, 14 the envelope alone, 15 neither.
  for (const Case c : {Case{13, 1, 1}, Case{14, 0, 1}, Case{15, 0, 0}}) {
    SCOPED_TRACE(c.command);
    BpModule m = oneNote(sampled());
    m.cell(1, 1) = {20, 2, c.command, 0x12};
    m.instrument(2) = sampled(50);
    Song song(m);
    song.ticks(1);
    // The channel's position is saved before the new note and compared afterwards; a restart would
    // have moved it to the start of a sample.
    const int audloc = song.channel().audloc;
    song.ticks(6);
    const BPVoice& v = song.voice();
    EXPECT_EQ(v.note, 20);
    EXPECT_EQ(v.period, 286);
    EXPECT_EQ(v.sample, 1) << "the instrument stays";
    EXPECT_EQ(v.autoArpeggio, 0x12);
    EXPECT_EQ(v.fxControl, c.fx);
    EXPECT_EQ(v.adsrControl, c.adsr);
    EXPECT_EQ(song.channel().audloc, audloc) << "the channel was not restarted";
  }
}

TEST(BPRows, VolumeAndSlides) {
  BpModule m = oneNote(sampled(100, 0, 1, 50));
  m.cell(1, 1) = {0, 0, 1, 20};
  m.cell(1, 2) = {0, 0, 4, 8};
  m.cell(1, 3) = {0, 0, 8, -2};
  Song song(m);
  song.ticks(1);
  EXPECT_EQ(song.channel().audvol, 50) << "the instrument's volume";
  song.ticks(6);
  EXPECT_EQ(song.channel().audvol, 20);
  song.ticks(6);
  // Command 4 lowers the period by its parameter, 428 - 8 = 420.
  EXPECT_EQ(song.voice().period, NOTE_13 - 8);
  song.ticks(6);
  // Command 8 leaves the period alone on its own row tick and then adds its parameter once a tick:
  // 418, then 416.
  EXPECT_EQ(song.periods(2), std::vector<int>({420 - 2, 420 - 4}));
}

TEST(BPRows, CommandsOnTheirFirstRow) {
  struct Case {
    int version, effect, param;
    std::function<void(Song&)> check;
  };
  const std::vector<Case> cases = {
      {3, 3, 1, [](Song& s) { EXPECT_EQ(s.player->amiga->filter.active, 1); }},
      {3, 5, 8, [](Song& s) { EXPECT_EQ(s.channel().audper, NOTE_13 + 8); }},
      {3, 6, 3, [](Song& s) { EXPECT_EQ(s.voice().vibrato, 3); }},
      {2, 6, 3,
       [](Song& s) {
         // Command 6 depends on the version: under version 2 its parameter goes to the player's
         // repeat counter and the voice's vibrato stays at 0, while version 3 takes it as vibrato.
         EXPECT_EQ(s.player->repeatCtr, 3) << "V2: a repeat counter";
         EXPECT_EQ(s.voice().vibrato, 0);
       }},
      {3, 9, 0x34,
       [](Song& s) {
         EXPECT_EQ(s.voice().autoArpeggio, 0x34);
         EXPECT_EQ(s.voice().adsrControl, 1) << "V3: the envelope starts, once";
       }},
      {3, 11, 2, [](Song& s) { EXPECT_EQ(s.voice().fxControl, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " command " + std::to_string(c.effect));
    BpModule m = oneNote(sampled(), c.version);
    m.cell(1, 0) = {13, 1, c.effect, c.param};
    Song song(m);
    song.ticks(1);
    c.check(song);
  }
}

TEST(BPRows, CommandsWithoutANoteKeepTheirEffect) {
  BpInstrument s = synthetic();
  BpModule m = oneNote(s);
  m.tables = {rampTable()};
  m.cell(1, 1) = {0, 0, 11, 2};
  m.cell(1, 2) = {0, 0, 9, 0x21};
  Song song(m);
  // Six ticks for row 0 and one more to read row 1. The six below read row 2 in the same way.
  song.ticks(7);
  EXPECT_EQ(song.voice().fxControl, 2);
  song.ticks(6);
  EXPECT_EQ(song.voice().autoArpeggio, 0x21);
  EXPECT_EQ(song.voice().adsrControl, 1) << "V3: command 9 starts the envelope once";
}

TEST(BPRows, PositionJumpsByVersion) {
  struct Case {
    int version;
    int passes;         // a command 6 on voice 3, read before the others, when not negative
    int jumpTo;         // command 7 on voice 1
    int noteOfVoice0;   // the note voice 0, read after voice 1, plays on row 0
    int positionAfter;  // after the row
    int rowAfter;
    int complete;
  };
  // Under version 2 a jump is taken while the repeat counter still has passes left after counting
  // down, so 2 jumps and 1 or no counter does not. It acts at once: voice 0, read later, already
  // plays note 31 from the new position. Version 3 finishes the row first, so voice 0 still plays
  // 30 and the new position starts at row 0. A target outside the two positions leads to position
  // 0 and marks the song complete.
  for (const Case c :
       {Case{2, 2, 1, 31, 1, 1, 0}, Case{2, -1, 1, 30, 0, 1, 0}, Case{2, 1, 1, 30, 0, 1, 0},
        Case{3, -1, 1, 30, 1, 0, 0}, Case{3, -1, 7, 30, 0, 0, 1}, Case{2, 2, -3, 30, 0, 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.passes) + " " + std::to_string(c.jumpTo));
    BpModule m = oneNote(sampled(), c.version);
    m.patterns.resize(4);
    m.positions.resize(2);
    m.cell(1, 0) = {30, 1, 0, 0};
    m.cell(2, 0) = {31, 1, 0, 0};
    m.cell(3, 0) = {0, 0, 7, c.jumpTo};
    m.cell(4, 0) = {0, 0, c.passes >= 0 ? 6 : 0, std::max(c.passes, 0)};
    m.step(0, 1).pattern = 3;
    m.step(0, 3).pattern = 4;
    // Position 1 plays pattern 2, whose first note is 31 instead of 30, so voice 0's note tells
    // which position it was read from.
    for (int v = 0; v < 4; ++v) m.step(1, v).pattern = 2;
    Song song(m);
    song.ticks(1);
    EXPECT_EQ(song.voice(0).note, c.noteOfVoice0);
    EXPECT_EQ(song.player->trackPos, c.positionAfter);
    EXPECT_EQ(song.player->patternPos, c.rowAfter);
    EXPECT_EQ(song.player->amiga->complete(), c.complete);
  }
}

TEST(BPRows, SpeedZeroStopsTheRowsButNotTheModulation) {
  BpModule m = oneNote(sampled());
  m.cell(1, 0) = {13, 1, 8, 1};
  // Command 2 with 0 is read on tick 7. After it no further row is read, so the position stays at
  // row 2, while the slide of row 0 goes on: 56 ticks less the first give 428 + 55.
  m.cell(1, 1) = {0, 0, 2, 0};
  Song song(m);
  song.ticks(6 + 50);
  EXPECT_EQ(song.player->patternPos, 2);
  EXPECT_EQ(song.channel().audper, NOTE_13 + 55) << "slid on every tick but the first";
}

TEST(BPRows, TheSongEndsAfterItsLastPosition) {
  BpModule m = oneNote(sampled());
  m.positions.resize(2);
  Song song(m);
  // Two positions of 16 rows make 32 rows, and this tick reads the one before last. Six ticks
  // later the last row is read; the song is complete on that tick and the position is back at 0,
  // without waiting for the row's remaining ticks.
  song.ticks(1 + 6 * 30);
  EXPECT_EQ(song.player->amiga->complete(), 0);
  song.ticks(6);
  EXPECT_EQ(song.player->amiga->complete(), 1);
  EXPECT_EQ(song.player->trackPos, 0);
  EXPECT_EQ(song.player->patternPos, 0);
}

TEST(BPSampled, LoopsPlayTheirRepeatFirstAndOneShotsFallSilent) {
  BpModule m = oneNote(sampled(200, 100, 25));
  m.instrument(2) = sampled(100);
  m.instrument(3) = sampled(0);
  m.cell(1, 0) = {13, 1, 0, 0};
  m.step(0, 1).pattern = 2;
  m.step(0, 2).pattern = 3;
  m.patterns.resize(3);
  m.cell(2, 0) = {13, 2, 0, 0};
  m.cell(3, 0) = {13, 3, 0, 0};
  Song song(m);
  song.ticks(1);
  const BPSample& looped = song.player->samples[1];
  // A reference, not a copy, as for the second channel: after the next tick the checks read the
  // same channels as they then stand.
  const AmigaChannel& a = song.channel(0);
  EXPECT_EQ(a.audloc, looped.pointer);
  // The first pass of a looped sample covers its 50 loop bytes, taken from the start of the data.
  // The loop at byte 100 is set on the second tick.
  EXPECT_EQ(a.audcnt, looped.pointer + 50);
  const AmigaChannel& b = song.channel(1);
  EXPECT_EQ(b.audcnt, song.player->samples[2].pointer + 200);
  EXPECT_EQ(song.voice(2).samplePtr, song.player->amiga->loopPtr) << "the empty instrument";
  song.ticks(1);
  EXPECT_EQ(a.pointer, looped.pointer + 100);
  EXPECT_EQ(a.length, 50);
  // The one-shot plays its 200 bytes in full, and the channel is then pointed at the two bytes at
  // loopPtr.
  EXPECT_EQ(b.pointer, song.player->amiga->loopPtr);
  EXPECT_EQ(b.length, 2);
}

TEST(BPSynth, AdsrStepsThroughItsTableOnceOrRepeating) {
  for (const int control : {1, 2}) {
    SCOPED_TRACE(control);
    BpInstrument s = synthetic(64);
    s.adsrControl = control, s.adsrTable = 1, s.adsrLen = 4, s.adsrSpeed = 1;
    BpModule m = oneNote(s);
    m.tables = {rampTable(), tableOf({-128, 0, 127, 64})};
    Song song(m);
    std::vector<int> volumes;
    for (int t = 0; t < 6; ++t) {
      song.ticks(1);
      volumes.push_back(song.channel().audvol);
    }
    // A table value v gives the level (v + 128) >> 2: -128, 0, 127 and 64 become 0, 32, 63 and 48,
    // unchanged by the volume of 64. The first 0 is from the note's start, which already uses
    // entry 0. After the last entry, control 1 holds 48 and control 2 begins again at 0.
    EXPECT_EQ(volumes, std::vector<int>({0, 0, 32, 63, 48, control == 1 ? 48 : 0}));
  }
}

TEST(BPSynth, AdsrScalesTheVolumeOfCommand1) {
  BpInstrument s = synthetic(64);
  s.adsrControl = 2, s.adsrTable = 1, s.adsrLen = 1, s.adsrSpeed = 1;
  BpModule m = oneNote(s);
  m.tables = {rampTable(), tableOf({0})};
  m.cell(1, 0).effect = 1;
  m.cell(1, 0).param = 40;
  Song song(m);
  song.ticks(2);
  // Entry 0 gives level 32. Command 1 replaces the instrument's volume 64 by 40, so the result is
  // 1280 >> 6 = 20.
  EXPECT_EQ(song.channel().audvol, (32 * 40) >> 6);
}

TEST(BPSynth, LfoOffsetsThePeriodByItsTableOverTheDepth) {
  for (const int depth : {0, 2}) {
    BpInstrument s = synthetic();
    s.lfoControl = 2, s.lfoTable = 1, s.lfoLen = 4, s.lfoSpeed = 1, s.lfoDepth = depth, s.lfoDelay = 1;
    BpModule m = oneNote(s);
    m.tables = {rampTable(), tableOf({10, -11, 20, 0})};
    Song song(m);
    // The first value is the note's start and the second the delay of one tick. Depth 2 divides
    // the table values and drops the fraction: -11 becomes -5 and the period 423. Depth 0 adds
    // them undivided, giving 417.
    const std::vector<int> expected = depth ? std::vector<int>{428, 428, 433, 423, 438, 428}
                                            : std::vector<int>{428, 428, 438, 417, 448, 428};
    EXPECT_EQ(song.periods(6), expected);
  }
}

TEST(BPSynth, EnvelopeGeneratorNegatesTheWaveformsStartAndRestoresIt) {
  BpInstrument s = synthetic();
  s.egControl = 1, s.egTable = 1, s.egLen = 4, s.egSpeed = 1;
  BpModule m = oneNote(s);
  m.tables = {rampTable(), tableOf({-128, -120, -104, -128})};
  m.cell(1, 0) = {13, 1, 0, 0};
  // Byte 0 of the ramp is 0, which looks the same negated, so it gets a 5 to make the change
  // visible.
  m.tables[0][0] = 5;
  Song song(m);
  std::vector<std::vector<int>> heads;
  for (int t = 0; t < 5; ++t) {
    song.ticks(1);
    heads.push_back({song.memory(0), song.memory(1), song.memory(2), song.memory(3)});
  }
  // The table values act as (v + 128) >> 3 and count the bytes to negate from the start: 0, 1, 3
  // and 0. Going from 3 back to 0 restores the three bytes.
  EXPECT_EQ(heads, std::vector<std::vector<int>>(
                       {{5, 1, 2, 3}, {5, 1, 2, 3}, {-5, 1, 2, 3}, {-5, -1, -2, 3}, {5, 1, 2, 3}}));
}

TEST(BPSynth, FxKinds) {
  struct Case {
    int control, speed, delay, ticks;
    std::function<void(Song&)> prepare;  // after the note's start
    std::vector<int> at0_15_16_31;
  };
  const std::vector<Case> cases = {
      // Smoothing: the waveform in table 1 is 0, 64, 0, ...; the byte before it (table 0's last) is 0.
      {1, 1, 0, 1, [](Song& s) { s.memory(64 + 1) = 64; }, {32, 0, 0, 0}},
      {2, 1, 0, 1, nullptr, {1, 16, 15, 30}},
      {3, 4, 0, 1, [](Song& s) { s.memory(64) = 50, s.memory(64 + 31) = -50; }, {46, 15, 16, -46}},
      {5, 4, 0, 2, [](Song& s) { s.memory(64) = 50; }, {42, 15, 16, 31}},
      {4, 3, 0, 1, nullptr, {3, 18, 19, 34}},
      {6, 1, 2, 2, nullptr, {0, 15, 16, 31}},
      {6, 1, 2, 3, nullptr, {100, 100, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    BpInstrument s = synthetic();
    s.table = 1;
    s.fxControl = c.control, s.fxSpeed = c.speed, s.fxDelay = c.delay;
    BpModule m = oneNote(s);
    std::array<int8_t, 64> wave = rampTable();
    // Smoothing starts from silence, so the result comes from the single byte set to 64
    // afterwards.
    if (c.control == 1) wave.fill(0);
    m.tables = {tableOf({}), wave, tableOf({}, 100)};
    Song song(m);
    song.ticks(1);
    // The bytes are changed after the note has started, so they differ from the waveform it
    // started with. Kinds 3 and 5 move them back by their speed per tick: 50 becomes 46 after one
    // tick and 42 after two, while bytes that were not changed stay as they are.
    if (c.prepare) c.prepare(song);
    // With a delay of 2, kind 6 still shows the ramp after two ticks; on the third the bytes equal
    // those of the next table, 100.
    song.ticks(c.ticks);
    EXPECT_EQ(
        std::vector<int>({song.memory(64), song.memory(64 + 15), song.memory(64 + 16), song.memory(64 + 31)}),
        c.at0_15_16_31);
  }
}

TEST(BPSynth, SmoothingAveragesWithTheByteBefore) {
  BpInstrument s = synthetic();
  s.table = 1;
  s.fxControl = 1, s.fxSpeed = 1;
  BpModule m = oneNote(s);
  m.tables = {tableOf({}), tableOf({0, 64}), tableOf({})};
  Song song(m);
  song.ticks(2);
  std::vector<int> head;
  for (int k = 0; k < 8; ++k) head.push_back(song.memory(64 + k));
  // A byte becomes half the sum of the byte before it, already smoothed, and the byte after it.
  // Byte 0 is (0 + 64) / 2 = 32, byte 1 is (32 + 0) / 2 = 16, and the value halves from there on.
  EXPECT_EQ(head, std::vector<int>({32, 16, 8, 4, 2, 1, 0, 0}));
}

TEST(BPSynth, ModWritesTheByteAfterTheWaveform) {
  BpInstrument s = synthetic();
  s.modControl = 2, s.modTable = 1, s.modLen = 2, s.modSpeed = 1;
  BpModule m = oneNote(s);
  m.tables = {rampTable(), tableOf({7, 8})};
  Song song(m);
  std::vector<int> bytes;
  for (int t = 0; t < 4; ++t) {
    song.ticks(1);
    // The waveform takes bytes 0 to 31 of table 0, so 32 is the first byte behind it. It holds its
    // 100 on the note's tick, then 7 and 8, and control 2 repeats the two entries.
    bytes.push_back(song.memory(32));
  }
  EXPECT_EQ(bytes, std::vector<int>({100, 7, 8, 7}));
}

TEST(BPSynth, ANewNoteRestoresTheWaveform) {
  BpInstrument s = synthetic();
  s.fxControl = 4, s.fxSpeed = 10;
  BpModule m = oneNote(s);
  m.instrument(2) = sampled(10);
  m.tables = {rampTable(), tableOf({}, 100)};
  m.cell(1, 1) = {13, 2, 0, 0};
  Song song(m);
  song.ticks(6);
  // Five ticks after the note's start, at a speed of 10, have raised the byte from 3 to 53.
  EXPECT_EQ(song.memory(3), 3 + 50);
  EXPECT_EQ(song.voice().synthPtr, 0);
  song.ticks(1);
  EXPECT_EQ(song.memory(3), 3);
  // Row 1 plays a sampled instrument, which has no waveform to rewrite, so the voice's synthPtr
  // goes to -1 once the old waveform has been put back.
  EXPECT_EQ(song.voice().synthPtr, -1);
}

// Every modulator rewriting waveforms; hostile numbers beside them must stay harmless.
BpModule busySong() {
  BpInstrument s = synthetic(50);
  s.adsrControl = 2, s.adsrTable = 1, s.adsrLen = 5, s.adsrSpeed = 2;
  s.lfoControl = 2, s.lfoTable = 1, s.lfoLen = 7, s.lfoSpeed = 1, s.lfoDepth = 3;
  s.egControl = 2, s.egTable = 1, s.egLen = 9, s.egSpeed = 1;
  // Smoothing reads the byte after the waveform before MOD first writes it.
  s.fxControl = 1, s.fxSpeed = 1;
  s.modControl = 2, s.modTable = 1, s.modLen = 11, s.modSpeed = 1, s.modDelay = 4;
  BpModule m = oneNote(s);
  BpInstrument far = s;
  // The module has two tables, 128 bytes in all, but table 250 would lie at 250 x 64 = 16000.
  // Together with the lengths of 0 below, this tries the limits of the loader and the modulators.
  far.table = 250, far.adsrTable = 251, far.egTable = 200, far.fxControl = 4, far.modTable = 255;
  far.adsrLen = far.egLen = far.modLen = 0;
  m.instrument(2) = far;
  m.instrument(3) = sampled(300, 20, 40);
  m.tables = {rampTable(), tableOf({-128, -60, 0, 60, 127, -1, 90, -90, 30, 77, -77})};
  m.positions.resize(3);
  m.patterns.resize(2);
  // Extreme transposes are added to the cells' own numbers here and in the next two steps, moving
  // notes and instruments far up or down.
  m.step(1, 0) = {1, 1, 40};
  m.step(1, 1) = {0, -20, -60};
  m.step(2, 2) = {2, 14, 0};
  m.cell(1, 2) = {30, 2, 13, 0x21};
  m.cell(1, 4) = {-50, 3, 9, 0x45};
  m.cell(1, 6) = {13, 1, 11, 6};
  // A jump to position 99 in a song of three positions.
  m.cell(2, 3) = {20, 0, 7, 99};
  m.cell(2, 5) = {127, 0, 5, 100};
  return m;
}

TEST(BPPlayback, EveryPlaybackStartsAlike) {
  // The bytes are loaded once for both renders. The modulators rewrite waveforms during the first,
  // so the second matches only if starting again brings the original bytes back.
  ByteStream bytes = busySong().stream();
  BPPlayer player;
  ASSERT_TRUE(player.load(bytes));
  player.record = 1;
  auto renderOnce = [&] {
    auto output = std::make_shared<OfflineOutput>();
    player.play(output);
    while (output->isRunning() && output->framesRendered() < 44100 * 4) output->pull();
    player.stop();
    return player.waveform().data;
  };
  const auto first = renderOnce();
  // Beyond the 44 bytes of a WAV header there must be more than 352800 bytes, so two empty or very
  // short renders cannot pass as alike.
  EXPECT_GT(first.size(), 44u + 44100u * 8);
  EXPECT_EQ(renderOnce(), first);
}

}  // namespace
}  // namespace trackplay
