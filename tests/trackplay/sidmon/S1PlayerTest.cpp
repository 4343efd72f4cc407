// SidMon 1: finding the data in the player program, the loader's tables, the instrument stages, the
// waveform rewriting and the song's end, on modules written in code.
#include <gtest/gtest.h>

#include "SidMonBuilder.h"
#include "SidMonHarness.h"
#include "trackplay/FileLoader.h"
#include "trackplay/sidmon/S1Player.h"

namespace trackplay {
namespace {

using testing::S1Instr;
using testing::S1Module;
using testing::S1Row;
using testing::S1SampleBytes;
using Song = testing::Playing<S1Player>;

// Builds the 32 points of one waveform from a function of the position. The parameter is a plain
// function pointer, so the lambdas passed in must not capture anything.
std::array<int8_t, 32> wave(int (*f)(int)) {
  std::array<int8_t, 32> w{};
  for (int i = 0; i < 32; ++i) w[static_cast<size_t>(i)] = static_cast<int8_t>(f(i));
  return w;
}
// Point i holds i, so a byte read back from memory shows which position it came from, and a
// changed sign is visible everywhere but at point 0.
const auto RAMP = wave([](int i) { return i; });
const auto SQUARE = wave([](int i) { return i < 16 ? 64 : -64; });

// Voice 0 plays instrument 1 (wave list 1: waveform 1) at note 37; the other voices rest.
S1Module basic(S1Row first = S1Row{.note = 37, .sample = 1, .speed = 20}) {
  S1Module m;
  m.waveforms = {RAMP, SQUARE, {}};
  m.instruments = {S1Instr{.waveform = 1}};
  m.tracks = {{{{0, 0}}, {{1, 0}}, {{1, 0}}, {{1, 0}}}};
  m.patterns = {{first}, {S1Row{.speed = 20}}};
  m.patternLen = 16;
  return m;
}

// Periods of note 37 in finetune block 0 and 1, and the octave above in block 1.
constexpr int NOTE37 = 720, NOTE37_FINE1 = 754, NOTE49_FINE1 = 377;

TEST(S1Loader, FindsTheDataByTheCodeAndTheSignature) {
  struct Case {
    const char* name;
    // Gets both the module and its built bytes. A change to the module has no effect until it is
    // built again into the stream, while the last two cases patch the finished bytes directly.
    void (*change)(S1Module&, ByteStream&);
    bool accepted;
  };
  const Case cases[] = {
      {"real signature", [](S1Module&, ByteStream&) {}, true},
      {"editor's signature",
       [](S1Module& m, ByteStream& b) {
         m.signature = S1Module::EDITOR_SIGNATURE;
         b = m.build();
       },
       true},
      {"other text",
       [](S1Module& m, ByteStream& b) {
         m.signature = " SID-MON BY SOMEBODY  (c) 1988 ";
         b = m.build();
       },
       false},
      {"no adda", [](S1Module&, ByteStream& b) { b.data[S1Module::CODE_AT + 4] = 0xD0; }, false},
      {"data beyond the file", [](S1Module&, ByteStream& b) { b.data[S1Module::CODE_AT + 2] = 0xFF; }, false},
  };
  for (const Case& c : cases) {
    S1Module m = basic();
    ByteStream bytes = m.build();
    c.change(m, bytes);
    S1Player player;
    EXPECT_EQ(player.load(bytes), c.accepted ? 1 : 0) << c.name;
  }
}

TEST(S1Loader, IsProbedAbove5220BytesAndNamed) {
  for (int size : {5220, 5221}) {
    S1Module m = basic();
    m.minSize = size;
    ByteStream bytes = m.build();
    ASSERT_EQ(bytes.length(), size);
    FileLoader loader;
    const bool found = loader.load(bytes) != nullptr;
    EXPECT_EQ(found, size > 5220) << size;
    EXPECT_EQ(loader.tracker(), found ? "SidMon 1.0" : "");
  }
}

TEST(S1Loader, BoundsWhatPointsOutsideItsTables) {
  S1Module m = basic();
  m.tracks[1] = {{7, 100}};                                // no pattern 7; transpose beyond 99
  m.patterns[0].push_back(S1Row{.note = 1, .sample = 9});  // no instrument 9
  // Waveform 9 and phase shift 4 both name waveforms that do not exist, as only three are defined.
  // The phase speed of 3 is harmless by itself but goes to 0 together with its waveform.
  m.instruments.push_back(S1Instr{.waveform = 9, .phaseShift = 4, .phaseSpeed = 3, .finetune = 16});
  m.mix1Dest = 4;  // no waveform 4: mixer 1 off
  m.mix1Speed = 5;
  // Unlike mixer 1, this one has a valid destination, so it keeps its speed and only the bad
  // source falls back to block 0.
  m.mix2Source1 = 4;
  m.mix2Dest = 2;
  m.mix2Speed = 5;
  m.speed = 0;
  m.waveLists = {2, 7, 255, 0};
  Song song(m.build());
  ASSERT_EQ(song.version, 1);
  const S1Player& p = *song.player;
  EXPECT_EQ(p.waveforms, 3);
  EXPECT_EQ(p.tracksPtr, (std::array<int, 4>{0, 1, 2, 3}));
  EXPECT_EQ(p.tracks[1].pattern, 0);
  EXPECT_EQ(p.tracks[1].transpose, 0);
  EXPECT_EQ(p.patternsPtr, (std::vector<int>{0, 2}));
  EXPECT_EQ(p.patterns[1].sample, 0);
  const S1Sample& bad = p.samples[2];
  EXPECT_EQ(bad.waveform, 0);
  EXPECT_EQ(bad.phaseShift, 0);
  EXPECT_EQ(bad.phaseSpeed, 0);
  EXPECT_EQ(bad.finetune, 0);
  EXPECT_EQ(p.mix1Speed, 0);
  EXPECT_EQ(p.mix2Speed, 5);
  EXPECT_EQ(p.mix2Source1, 0);
  EXPECT_EQ(p.speedDef, 4);
  // List 0 keeps its default, list 1 is the file's, later lists play their own waveform and end.
  const std::vector<int> lists(p.waveLists.begin(), p.waveLists.begin() + 36);
  // Each list takes 16 entries, so 36 values cover lists 0 and 1 and the first four entries of
  // list 2, which land at 32 to 35 as 2, 255, 255, 16.
  std::vector<int> expected(36, 0);
  for (int k : {0, 2}) {
    expected[static_cast<size_t>(16 * k)] = k;
    expected[static_cast<size_t>(16 * k + 1)] = expected[static_cast<size_t>(16 * k + 2)] = 255;
    expected[static_cast<size_t>(16 * k + 3)] = 16;
  }
  expected[16] = 2, expected[17] = 7, expected[18] = 255, expected[19] = 0;
  EXPECT_EQ(lists, expected);
}

TEST(S1Loader, SampledInstruments) {
  struct Case {
    int displacement, start, loop, end;
    // Derived from the file's offsets: length is end - start (300 - 40 = 260), and a usable loop
    // gives loop - start as its offset and end - loop as its repeat (300 - 100 = 200). A loop
    // point before the start or beyond the end leaves offset 0 and a short repeat of 4.
    int length, loopOffset, repeat;
    bool loopsInPlace;
  };
  const Case cases[] = {
      {0x11C6, 0, 100, 300, 300, 100, 200, true},  // a loop inside the sample
      {0x11C6, 40, 0, 300, 260, 0, 4, false},      // no loop
      {0x11C6, 0, 99999, 300, 300, 0, 4, false},   // the editor's "no loop"
      {0x0FEC, 0, 300, 300, 300, 0, 2, false},     // no loop in the oldest player
      {0x11C6, 0, 10, 14, 14, 10, 4, false},       // a loop under 6 bytes plays from chip memory's start
  };
  for (const Case& c : cases) {
    S1Module m = basic();
    m.displacement = c.displacement;
    // Numbers from 16 up select sampled data instead of a wave list; 16 is the first entry of
    // m.samples.
    m.instruments.push_back(S1Instr{.waveform = 16});
    m.samples = {S1SampleBytes{.start = c.start, .loop = c.loop, .end = c.end, .name = "bell"}};
    for (int i = 0; i < 300; ++i) m.sampleBytes.push_back(static_cast<int8_t>(i % 100));
    Song song(m.build());
    ASSERT_EQ(song.version, 1);
    const S1Sample& s = song.player->samples[2];
    EXPECT_EQ(s.length, c.length) << c.loop;
    EXPECT_EQ(s.loop, c.loopOffset) << c.loop;
    EXPECT_EQ(s.repeat, c.repeat) << c.loop;
    EXPECT_EQ(s.name, "bell");
    EXPECT_EQ(s.pointer, 32 * 4) << "after the silent block and three waveforms";
    EXPECT_EQ(s.loopPtr, c.loopsInPlace ? s.pointer + c.loopOffset : 0) << c.loop;
    // The bytes count 0 to 99 over and over, so the second byte in memory proves that the start
    // offset was applied: 41 for a start of 40.
    EXPECT_EQ(song.player->amiga->memory[static_cast<size_t>(s.pointer) + 1], (c.start + 1) % 100);
  }
}

TEST(S1Loader, BuiltInSamples) {
  for (int at : {1820, 1788, 1700}) {
    S1Module m = basic();
    m.embedded = true;
    m.embeddedAt = at;
    m.patterns[0][0] = S1Row{.note = 37, .sample = 2};
    const ByteStream file = m.build();
    Song song(file);
    ASSERT_EQ(song.version, at == 1700 ? 0 : 1) << at;
    // With the data at 1700 the load is refused, so there are no samples to look at.
    if (at == 1700) continue;
    const auto& samples = song.player->samples;
    // Slot 0 belongs to no instrument and slot 1 holds the module's own one, which puts the three
    // built-in samples at 2 to 4.
    ASSERT_EQ(samples.size(), 5u);
    size_t fileAt = 2000;
    for (size_t i = 0; i < 3; ++i) {
      const S1Sample& s = samples[2 + i];
      EXPECT_EQ(s.length, S1Player::EMBEDDED[i]);
      EXPECT_EQ(s.volume, 64);
      EXPECT_EQ(s.waveform, 16 + static_cast<int>(i));
      EXPECT_EQ(s.repeat, 4);
      for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(song.player->amiga->memory[static_cast<size_t>(s.pointer) + k],
                  static_cast<int8_t>(file.data[fileAt + k]))
            << "sample " << i;
      fileAt += 2 * static_cast<size_t>(s.length);  // each begins twice the previous length further on
    }
  }
}

TEST(S1Player, RowsComeOnTheSecondTickThenEverySpeedPlusOne) {
  S1Module m = basic(S1Row{.note = 37, .sample = 1, .speed = 0});
  m.instruments[0].finetune = 1;
  m.instruments[0].arpeggio = {0, 0, 12};  // its position runs on from tick to tick, notes or not
  m.speed = 2;
  m.patterns[0].push_back(S1Row{.note = 25, .speed = 20});
  Song song(m.build());
  song.ticks(1);
  EXPECT_EQ(song.voice(0).note, 0) << "no row yet";
  EXPECT_EQ(song.channel(0).pointer, 0);
  song.ticks(1);
  EXPECT_EQ(song.voice(0).note, 37);
  EXPECT_EQ(song.channel(0).audper, NOTE49_FINE1) << "the arpeggio's third entry, +12";
  EXPECT_EQ(song.channel(0).pointer, 32) << "wave list 1 plays waveform 1";
  song.ticks(1);
  EXPECT_EQ(song.channel(0).audper, NOTE37_FINE1);
  song.ticks(1);
  EXPECT_EQ(song.voice(0).note, 37);
  // This is the fifth tick. With speed 2 the row ticks are 3 apart, so they fall on ticks 2 and 5.
  song.ticks(1);
  EXPECT_EQ(song.voice(0).note, 25) << "a row of speed 0 lasts one row tick: speed + 1 = 3 ticks";
}

TEST(S1Player, Envelope) {
  S1Module m = basic();
  m.instruments[0] = S1Instr{.waveform = 1,
                             .attackSpeed = 100,
                             .attackMax = 200,
                             .decaySpeed = 60,
                             .decayMin = 100,
                             .sustain = 2,
                             .releaseSpeed = 50,
                             .releaseMin = 20};
  Song song(m.build());
  song.ticks(1);
  // The attack passes its maximum before it ends, so the maximum is heard twice.
  const int volumes[] = {25, 50, 50, 35, 25, 25, 25, 12, 5};
  // The volume is the envelope level divided by 4. The level goes 100, 200, then 300 cut to 200;
  // the decay gives 140, then 80 raised to the minimum of 100. Two sustain ticks hold 100, and the
  // release gives 50 (volume 12), then 0 raised to 20 (volume 5).
  for (int v : volumes) {
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audvol, v);
  }
  EXPECT_EQ(song.voice(0).envelopeCtr, S1Player::ENVELOPE_DONE);

  m.instruments[0] = S1Instr{.waveform = 1, .decayMin = 64, .sustain = 0};
  // A row tick now takes 31 ticks, so a pattern of 16 lasts 496, well past the 260 played here. A
  // new note would restart the envelope.
  m.speed = 30;  // no other row within the test
  Song held(m.build());
  // One tick before the row, three until sustain begins and 255 of its 256 ticks: the envelope is
  // one tick short of the release.
  held.ticks(1 + 3 + 255);
  EXPECT_EQ(held.voice(0).envelopeCtr, S1Player::ENVELOPE_SUSTAIN) << "sustain 0 lasts 256 ticks";
  held.ticks(1);
  EXPECT_EQ(held.voice(0).envelopeCtr, S1Player::ENVELOPE_RELEASE);
}

TEST(S1Player, WaveListPlaysItsFirstEntryTwiceThenStepsAndJumps) {
  S1Module m = basic();
  // Read in pairs: waveform 1 with the count 2, waveform 2 with the count 1, then 255 with the
  // target 0. The jump leads back to the first pair, so the ninth tick after the row begins plays
  // waveform 1 again.
  m.waveLists = {1, 2, 2, 1, 255, 0};
  Song song(m.build());
  song.ticks(1);
  const int waveforms[] = {1, 1, 1, 1, 1, 2, 2, 2, 1};
  for (int i = 0; i < static_cast<int>(std::size(waveforms)); ++i) {
    song.ticks(1);
    EXPECT_EQ(song.channel(0).pointer, 32 * waveforms[i]) << "tick " << i;
    EXPECT_EQ(song.channel(0).length, 32);
  }
}

// A bend pulls the period by a growing step until it passes the target note, which it then holds.
TEST(S1Player, NoteBend) {
  struct Case {
    int target, param;
    int first, second;
  };
  // The step is taken off the period on each tick. 128 still counts as it stands, 720 - 128 = 592,
  // but 129 becomes 129 - 256 = -127, so the period grows to 847 and then 974, towards the lower
  // note.
  const Case cases[] = {
      {49, 10, NOTE37 - 10, NOTE37 - 20},
      {49, 128, NOTE37 - 128, NOTE37 - 256},
      {25, 129, NOTE37 + 127, NOTE37 + 254},  // parameters above 128 wrap to an upward step
  };
  for (const Case& c : cases) {
    Song song(
        basic(S1Row{.note = 37, .sample = 1, .effect = c.target, .param = c.param, .speed = 20}).build());
    song.ticks(2);
    EXPECT_EQ(song.channel(0).audper, c.first) << c.param;
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audper, c.second) << c.param;
  }
  Song song(basic(S1Row{.note = 37, .sample = 1, .effect = 49, .param = 10, .speed = 40}).build());
  // Note 49 has half the period of note 37, and (720 - 360) / 10 = 36 bend ticks follow the one
  // tick without a row. On arrival the voice takes the target as its own note and the bend is
  // switched off.
  song.ticks(1 + 36);
  EXPECT_EQ(song.channel(0).audper, 360);
  EXPECT_EQ(song.voice(0).note, 49);
  EXPECT_EQ(song.voice(0).bendSpeed, 0);
}

TEST(S1Player, PhaseModulationAndPitchFall) {
  S1Module m = basic();
  m.instruments[0].phaseShift = 2;  // the square wave: +64 then -64, a quarter of it added
  m.instruments[0].phaseSpeed = 1;
  m.instruments[0].pitchFall = 3;
  Song song(m.build());
  song.ticks(2);
  EXPECT_EQ(song.channel(0).audper, NOTE37 - 3) << "the phase waits one tick";
  song.ticks(1);
  // The first point of the square wave adds 64 / 4 = 16, and the fall has by now been applied
  // twice: 720 + 16 - 6 = 730.
  EXPECT_EQ(song.channel(0).audper, NOTE37 + 16 - 6);
}

TEST(S1Player, SampledInstrumentGetsItsLoopTwoTicksLater) {
  S1Module m = basic(S1Row{.note = 37, .sample = 2, .speed = 20});
  m.instruments.push_back(S1Instr{.waveform = 16});
  m.samples = {S1SampleBytes{.start = 0, .loop = 100, .end = 300}};
  m.sampleBytes.assign(300, 9);
  Song song(m.build());
  const int pointer = song.player->samples[2].pointer;
  song.ticks(2);
  EXPECT_EQ(song.channel(0).pointer, pointer);
  EXPECT_EQ(song.channel(0).length, 300);
  EXPECT_EQ(song.voice(0).waitCtr, 2);
  // The Amiga's sound hardware takes up a new pointer and length only when the running block ends.
  // Writing the loop now therefore lets the 300 bytes play out first and then repeats the last
  // 200.
  song.ticks(1);
  EXPECT_EQ(song.channel(0).pointer, pointer + 100);
  EXPECT_EQ(song.channel(0).length, 200);
}

TEST(S1Effects, RowsWithANote) {
  {
    Song song(basic(S1Row{.note = 37, .sample = 1, .effect = 0, .param = 30, .speed = 20}).build());
    song.ticks(2);
    EXPECT_EQ(song.player->samples[1].attackMax, 30);
    EXPECT_EQ(song.player->samples[1].attackSpeed, 30);
    // Effect 0 writes into the instrument, which outlives the playback, so play has to restore the
    // 64 from the file. No tick runs before the check, or the row would set 30 again.
    song.player->stop();
    song.player->play(song.output);
    EXPECT_EQ(song.player->samples[1].attackMax, 64) << "a new playback starts from the file";
  }
  {
    Song song(basic(S1Row{.note = 37, .sample = 1, .effect = 2, .param = 5, .speed = 20}).build());
    song.ticks(2);
    EXPECT_EQ(song.player->speed, 5);
  }
  {
    Song song(basic(S1Row{.note = 37, .sample = 1, .effect = 3, .param = 7, .speed = 20}).build());
    song.ticks(2);
    EXPECT_EQ(song.player->patternLen, 7);
  }
  {
    S1Module m = basic(S1Row{.note = 37, .sample = 1, .speed = 0});
    m.patterns[0].push_back(S1Row{.note = 255, .speed = 5});
    Song song(m.build());
    // The rows fall on ticks 2 and 4, so the second row has just been read and its duration of 5
    // is not yet counted down.
    song.ticks(4);
    EXPECT_EQ(song.voice(0).note, 37) << "note 255 only sets the event's duration";
    EXPECT_EQ(song.voice(0).noteTimer, 5);
  }
}

TEST(S1Player, WaveformMixersAndTheSignToggle) {
  S1Module m = basic();
  m.displacement = 0x1000;  // a player that runs the sign toggle
  m.mix1Source1 = 1;
  m.mix1Source2 = 2;
  m.mix1Dest = 3;
  m.mix1Speed = 2;
  Song song(m.build());
  ASSERT_EQ(song.player->doFilter, 1);
  const auto& memory = song.player->amiga->memory;
  song.ticks(1);
  // Waveform 3 starts at 3 * 32 = 96. Point 1 becomes (1 + 64) >> 1 = 32; with the sign already
  // changed it would be (-1 + 64) >> 1 = 31, so the mixer has to run before the sign toggle.
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(memory[static_cast<size_t>(96 + i)], (i + SQUARE[static_cast<size_t>((i + 2) & 31)]) >> 1) << i;
  EXPECT_EQ(memory[33], -1) << "waveform 1 at the mixer's position changes sign";
  // At speed 2 the mixer passes on ticks 1 and 3. In between its position stands still, so the
  // toggle meets the same byte again and turns -1 back into 1.
  song.ticks(1);
  EXPECT_EQ(memory[33], 1);
  song.ticks(1);
  EXPECT_EQ(memory[96], (0 + SQUARE[3]) >> 1) << "the next pass, one position on";
  EXPECT_EQ(memory[34], -2);
}

TEST(S1Player, SongEndsWhenItsTracksHavePlayedAndEveryPlaybackStartsAlike) {
  S1Module m = basic();
  m.displacement = 0x1000;
  m.mix1Source1 = 1;
  m.mix1Source2 = 2;
  // The mixer writes over its own first source, so each pass builds on the one before. Together
  // with the sign toggle and the attack set by effect 0, this leaves changed waveforms and a
  // changed instrument behind, and the second rendering matches only if playback restores them
  // all.
  m.mix1Dest = 1;
  m.mix1Speed = 1;
  m.tracks[0].push_back({0, 12});
  for (int v = 1; v < 4; ++v) m.tracks[static_cast<size_t>(v)].push_back({1, 0});
  m.trackLen = 3;  // positions count from 1: two steps
  m.patternLen = 4;
  m.patterns[0][0].effect = 0;
  m.patterns[0][0].param = 20;
  S1Player player;
  ByteStream bytes = m.build();
  ASSERT_EQ(player.load(bytes), 1);
  // The samples come as left and right pairs: 17 ticks of 882 frames make 14994 frames, or 29988
  // values.
  const std::vector<float> first = testing::render(player);
  // One tick before the first row, then two patterns of 4 row ticks of 2 ticks.
  EXPECT_EQ(first.size(), 2u * 17 * 882);
  EXPECT_EQ(testing::render(player), first);
}

TEST(S1Player, Variant1444ReadsTheLastPeriodTable) {
  S1Module m = basic(S1Row{.note = 2, .sample = 61, .speed = 20});
  // The displacement in the player code selects the variant, and the variant decides how the
  // loader reads a row: note 2 is stored as 471, moved up by 469, which is where the period 6464
  // is then looked up.
  m.displacement = 0x1466;
  m.embedded = true;
  Song song(m.build());
  ASSERT_EQ(song.version, 1);
  EXPECT_EQ(song.player->variant, S1Player::SIDMON_1444);
  EXPECT_EQ(song.player->patterns[0].note, 471);
  EXPECT_EQ(song.player->patterns[0].sample, 2) << "60 and up name the built-in samples";
  song.ticks(2);
  EXPECT_EQ(song.channel(0).audper, 6464);
}

}  // namespace
}  // namespace trackplay
