// ProTracker's replay code where it plays otherwise than the effects' plain descriptions say, each
// rule shown by one small song. The songs are kept as files with TRACKPLAY_KEEP_MODULES=DIR, so that
// the tracker's own replay code (run by an Amiga emulator) can render them beside ours.

#include <gtest/gtest.h>

#include "KeptModule.h"
#include "ModuleBuilder.h"
#include "trackplay/trackers/PTPlayer.h"

namespace trackplay {
namespace {

using testing::keepModule;
using testing::ModSample;
using testing::ModuleBuilder;

constexpr int C2 = 428, D2 = 381, A2 = 254;
constexpr int EXTENDED = ModPlayer::FX_EXTENDED;

// Looped waves of 64 bytes with clear pitches: a square of 8 cycles (sample 1) and a ramp of one
// (sample 2).
std::vector<int8_t> squareWave() {
  std::vector<int8_t> wave(64);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = i % 8 < 4 ? 60 : -60;
  return wave;
}

std::vector<int8_t> rampWave() {
  std::vector<int8_t> wave(64);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int8_t>(static_cast<int>(i) * 3 - 96);
  return wave;
}

// F7D keeps the default tempo and makes the song one of ProTracker 1.1 and later, as the tracker
// whose replay code renders it here.
ModuleBuilder song(int patterns = 1) {
  ModuleBuilder b(patterns);
  b.cell(0, 0, 3, 0, 0, ModPlayer::FX_SET_SPEED, 0x7D);
  b.sample(1, ModSample{.words = 32, .volume = 48, .loopStart = 0, .loopLength = 32, .data = squareWave()});
  b.sample(
      2, ModSample{
             .words = 32, .finetune = 7, .volume = 32, .loopStart = 0, .loopLength = 32, .data = rampWave()});
  return b;
}

// A loaded and started player whose ticks the test runs by hand.
struct Played {
  std::shared_ptr<PTPlayer> player = std::make_shared<PTPlayer>();
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();

  Played(const ModuleBuilder& module, const char* name) {
    ByteStream bytes = module.build();
    keepModule(name, bytes.data);
    player->load(bytes);
    player->play(output);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) player->process();
  }
  PTVoice& voice(int v = 0) { return player->voices[static_cast<size_t>(v)]; }
  AmigaChannel& channel(int v = 0) { return player->amiga->channels[static_cast<size_t>(v)]; }
};

ModuleBuilder retrigSampleSong() {
  ModuleBuilder b = song();
  b.cell(0, 0, 0, C2, 1);
  b.cell(0, 4, 0, 0, 2, EXTENDED, 0x93);
  b.cell(0, 8, 0, C2, 1);
  b.cell(0, 12, 0, 0, 2);
  b.cell(0, 16, 0, 0, 0, EXTENDED, 0x93);
  b.cell(0, 20, 0, C2, 1);
  b.cell(0, 24, 0, 0, 2, EXTENDED, 0x90);
  return b;
}

// Speed 3. A tremolo (pattern 0) and a vibrato (pattern 1), each going on over every other row, with
// rows of other effects between: none, 0xy, 1xx, 8xx, 9xx, Axy, Cxx, E3x, Fxx, and a pattern delay.
ModuleBuilder firstTickSong() {
  ModuleBuilder b = song(2);
  b.length(2).position(1, 1);
  b.cell(0, 0, 1, 0, 0, ModPlayer::FX_SET_SPEED, 3);
  const std::pair<int, int> others[] = {{0, 0},
                                        {ModPlayer::FX_ARPEGGIO, 0x37},
                                        {ModPlayer::FX_PORTAMENTO_UP, 0},
                                        {ModPlayer::FX_PANNING, 0},
                                        {ModPlayer::FX_SAMPLE_OFFSET, 0},
                                        {ModPlayer::FX_VOLUME_SLIDE, 0},
                                        {ModPlayer::FX_SET_VOLUME, 48},
                                        {EXTENDED, 0x30},
                                        {ModPlayer::FX_SET_SPEED, 3}};
  for (int pattern : {0, 1}) {
    const int effect = pattern ? ModPlayer::FX_VIBRATO : ModPlayer::FX_TREMOLO;
    // Speed 3: the row's last tick never falls where the wave crosses zero.
    b.cell(pattern, 0, 0, C2, 1, effect, 0x3F);
    int row = 1;
    for (const auto& [other, param] : others) {
      b.cell(pattern, row++, 0, 0, 0, effect, 0);
      b.cell(pattern, row++, 0, 0, 0, other, param);
    }
    b.cell(pattern, row, 0, 0, 0, effect, 0);
    b.cell(pattern, row, 1, 0, 0, EXTENDED, 0xE2);
    b.cell(pattern, row + 1, 0, 0, 0, ModPlayer::FX_PATTERN_BREAK, 0);
  }
  return b;
}

ModuleBuilder longDelaySong() {
  ModuleBuilder b = song();
  b.cell(0, 0, 0, C2, 1);
  b.cell(0, 4, 0, D2, 2, EXTENDED, 0xD8);
  b.cell(0, 8, 0, C2, 1);
  b.cell(0, 12, 0, D2, 2, EXTENDED, 0xD6);
  b.cell(0, 13, 0, A2, 0);
  b.cell(0, 16, 0, C2, 1);
  b.cell(0, 20, 0, D2, 0, EXTENDED, 0xDA);
  b.cell(0, 21, 0, 0, 0, ModPlayer::FX_SET_VOLUME, 0x10);
  return b;
}

ModuleBuilder delayRepeatsSong() {
  ModuleBuilder b = song();
  b.cell(0, 0, 0, C2, 1);
  b.cell(0, 4, 0, 0, 0, EXTENDED, 0x18);
  b.cell(0, 4, 1, 0, 0, EXTENDED, 0xE2);
  b.cell(0, 8, 0, C2, 2, EXTENDED, 0xD2);
  b.cell(0, 8, 1, 0, 0, EXTENDED, 0xE2);
  b.cell(0, 12, 0, C2, 1, ModPlayer::FX_SET_VOLUME, 0x10);
  b.cell(0, 13, 0, 0, 0, EXTENDED, 0xA4);
  b.cell(0, 13, 1, 0, 0, EXTENDED, 0xE2);
  b.cell(0, 16, 0, 0, 0, EXTENDED, 0x28);
  b.cell(0, 16, 1, 0, 0, EXTENDED, 0xE2);
  return b;
}

// Every row starts a note on voice 1, loud and soft in turn, so the render shows where each row begins.
ModuleBuilder tempoSong() {
  ModuleBuilder b = song();
  for (int row = 0; row < 16; ++row)
    b.cell(0, row, 1, C2, 1, ModPlayer::FX_SET_VOLUME, row % 2 ? 0x10 : 0x40);
  b.cell(0, 0, 0, 0, 0, ModPlayer::FX_SET_SPEED, 0x40);
  b.cell(0, 4, 0, 0, 0, ModPlayer::FX_SET_SPEED, 0x96);
  b.cell(0, 8, 0, 0, 0, ModPlayer::FX_SET_SPEED, 0x20);
  b.cell(0, 10, 0, 0, 0, ModPlayer::FX_SET_SPEED, 0x7D);
  b.cell(0, 11, 0, 0, 0, ModPlayer::FX_SET_SPEED, 0xFF);
  b.cell(0, 12, 0, 0, 0, ModPlayer::FX_SET_SPEED, 0x7D);
  return b;
}

// A retrigger restarts the channel: it waits the DMA's 32 frames before the sound starts again.
bool restartedOn(Played& song, int ticks) {
  song.channel().delay = 0;
  song.ticks(ticks);
  return song.channel().delay == 32;
}

// E93 beside a lone sample number (row 4) and alone (row 16) retriggers on its first tick too, at the
// period of the note before; E90 (row 24) does not retrigger.
TEST(PTRules, RetriggerOnTheFirstTickOfARowWithoutANote) {
  Played song(retrigSampleSong(), "mod-retrig-sample.mod");
  song.ticks(4 * 6);
  EXPECT_TRUE(restartedOn(song, 1));
  EXPECT_EQ(song.channel().audloc, song.player->samples[2]->pointer);
  EXPECT_EQ(song.channel().audper, C2);  // sample 2's finetune does not come with it
  EXPECT_FALSE(restartedOn(song, 2));
  EXPECT_TRUE(restartedOn(song, 1));  // tick 3
  song.ticks(16 * 6 - 4 * 6 - 4);
  EXPECT_TRUE(restartedOn(song, 1));  // row 16
  song.ticks(8 * 6 - 1);
  EXPECT_FALSE(restartedOn(song, 6));  // row 24
}

// A row's first tick plays the voice's own volume, and its own period unless its effect is 9 or B to F;
// those set the period back on the other ticks (but E). Ticks of the tremolo's and vibrato's own rows,
// and the first ticks of a pattern delay's repetitions, keep their offsets.
TEST(PTRules, FirstTickAfterAVibratoOrTremolo) {
  Played song(firstTickSong(), "mod-first-tick.mod");
  song.ticks(3);  // row 0: C-2 with a tremolo
  for (int row = 2; row < 19; row += 2) {
    SCOPED_TRACE(row);
    song.ticks(3);  // the tremolo row before
    ASSERT_NE(song.channel().audvol, 48);
    song.ticks(1);
    EXPECT_EQ(song.channel().audvol, 48);
    song.ticks(2);
  }
  song.ticks(9 + 3 + 3);  // the delayed row, the break, and row 0 of pattern 1: C-2 with a vibrato
  struct Expected {
    int row;
    bool firstTickBack, secondTickBack;  // at the base period
  };
  for (const Expected e :
       {Expected{2, true, true}, Expected{4, true, false}, Expected{6, true, true}, Expected{8, true, true},
        Expected{10, false, true}, Expected{12, true, true}, Expected{14, false, true},
        Expected{16, false, false}, Expected{18, false, true}}) {
    SCOPED_TRACE(e.row);
    song.ticks(3);  // the vibrato row before
    ASSERT_NE(song.channel().audper, C2);
    song.ticks(1);
    EXPECT_EQ(song.channel().audper == C2, e.firstTickBack);
    song.ticks(1);
    EXPECT_EQ(song.channel().audper == C2, e.secondTickBack);
    song.ticks(1);
  }
}

// A note delayed beyond its row (row 4: ED8 at speed 6) never restarts the voice; the next row (empty)
// plays the old sound at the delayed note's pitch from its first tick. After a Cxx row (row 21) it does
// from that row's second tick.
TEST(PTRules, NoteDelayLongerThanTheRow) {
  Played song(longDelaySong(), "mod-long-note-delay.mod");
  song.ticks(4 * 6);
  EXPECT_FALSE(restartedOn(song, 6));
  EXPECT_EQ(song.channel().audper, C2);
  song.ticks(1);
  EXPECT_EQ(song.channel().audper, PTPlayer::PERIODS[7 * ModPlayer::ROW + 14]);  // D-2 at sample 2's finetune
  EXPECT_EQ(song.channel().delay, 0);
  song.ticks(21 * 6 - 5 * 6 - 1);
  song.ticks(1);
  EXPECT_EQ(song.channel().audper, C2);
  song.ticks(1);
  EXPECT_EQ(song.channel().audper, D2);
}

// On every repetition of a row delay (EE2: three times in all) the fine slides of the row apply again
// (E18 on row 4: 24 in all) and a note delay plays its note again (ED2 on row 8).
TEST(PTRules, PatternDelayRepeatsFineSlidesAndNoteDelays) {
  Played song(delayRepeatsSong(), "mod-delay-repeats.mod");
  song.ticks(4 * 6 + 18);
  EXPECT_EQ(song.voice().period, C2 - 24);
  song.ticks(3 * 6);
  std::vector<int> restarts;
  for (int tick = 0; tick < 18; ++tick)
    if (restartedOn(song, 1)) restarts.push_back(tick);
  EXPECT_EQ(restarts, (std::vector<int>{2, 8, 14}));
}

// A tempo read on a row's first tick (F40 on row 0 ... FFF on row 11) sets the length of the ticks
// after it; the tick it is read on keeps the old length.
TEST(PTRules, TempoChangesAfterTheFirstTick) {
  Played song(tempoSong(), "mod-tempo-change.mod");
  const int at125 = 110250 / 125;
  song.ticks(1);
  EXPECT_EQ(song.player->amiga->samplesTick, at125);  // F40 on voice 0, then F7D on voice 3
  song.ticks(4 * 6 - 1);
  EXPECT_EQ(song.player->amiga->samplesTick, at125);
  song.ticks(1);  // row 4: F96
  EXPECT_EQ(song.player->amiga->samplesTick, at125);
  song.ticks(1);
  EXPECT_EQ(song.player->amiga->samplesTick, 110250 / 0x96);
  song.ticks(7 * 6 - 1);  // row 11: FFF
  EXPECT_EQ(song.player->amiga->samplesTick, 110250 / 0x7D);
  song.ticks(1);
  EXPECT_EQ(song.player->amiga->samplesTick, 110250 / 0xFF);
}

}  // namespace
}  // namespace trackplay
