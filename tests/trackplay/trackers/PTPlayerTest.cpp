// ProTracker rules, driven tick by tick on modules built in code.
#include <gtest/gtest.h>

#include "ModuleBuilder.h"
#include "ZipBuilder.h"
#include "trackplay/trackers/PTPlayer.h"

namespace trackplay {
namespace {

using testing::ModSample;
using testing::ModuleBuilder;

// Amiga periods, where a smaller number is a higher pitch: C3 is half of C2, so an octave above
// it.
constexpr int C2 = 428, C3 = 214, A2 = 254;

// Sample 1 is 400 bytes at volume 48. Sample 2 is 200 bytes at volume 20 and loops over 80 bytes
// from byte 20, since loop values count words. The volumes differ so that a test can tell from
// audvol which sample a voice has taken.
ModuleBuilder withSamples(int patterns = 1) {
  ModuleBuilder b(patterns);
  b.sample(1, ModSample{.words = 200, .volume = 48});
  b.sample(2, ModSample{.words = 100, .volume = 20, .loopStart = 10, .loopLength = 40});
  return b;
}

// A loaded and started player whose ticks the test runs by hand.
struct Song {
  std::shared_ptr<PTPlayer> player = std::make_shared<PTPlayer>();
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();

  // play only starts the song: no row has been read yet, so the first ticks(1) is tick 0 of row 0.
  explicit Song(const ModuleBuilder& module) {
    ByteStream bytes = module.build();
    player->load(bytes);
    player->play(output);
  }
  // Calls process directly instead of pulling from the output, so a tick passes without rendering
  // sound and audloc stays where the last restart put it. At the default speed of 6, ticks(6)
  // plays a row and ticks(6 + 1) stops just after tick 0 of the next.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) player->process();
  }
  PTVoice& voice(int v) { return player->voices[static_cast<size_t>(v)]; }
  // The voice holds the replay's own state and the channel what the sound hardware was given. The
  // two can differ, as after a sample offset, so tests name the one they mean.
  AmigaChannel& channel(int v) { return player->amiga->channels[static_cast<size_t>(v)]; }
};

TEST(PTLoader, AcceptsItsTagsAndSize) {
  struct Case {
    const char* tag;
    int trim;
    bool accepted;
  };
  // FLT4 comes at full size and fails by its tag alone; the last case has a good tag and fails at
  // 2149 bytes, one short of the size the first two load at.
  for (const Case c :
       {Case{"M.K.", 0, true}, Case{"M!K!", 0, true}, Case{"FLT4", 0, false}, Case{"M.K.", 1, false}}) {
    ModuleBuilder b(1, c.tag);
    b.sample(1, ModSample{.words = 21});  // 1084 + 1024 + 42 = 2150 bytes
    ByteStream bytes = b.build();
    bytes.data.resize(bytes.data.size() - static_cast<size_t>(c.trim));
    PTPlayer player;
    EXPECT_EQ(player.load(bytes) != 0, c.accepted) << c.tag << " trim " << c.trim;
  }
}

TEST(PTLoader, VersionComesFromTheLastTellingCell) {
  struct Case {
    int firstEffect, firstParam, laterEffect, laterParam, version;
  };
  // The later cell wins even when it lowers the version: 840 alone gives 3, but F21 after it gives
  // 2. F06 sets a speed, not a tempo, and C20 tells nothing, so the third song stays at 1.
  for (const Case c : {Case{15, 0x21, 8, 0x40, 3}, Case{8, 0x40, 15, 0x21, 2}, Case{15, 0x06, 12, 0x20, 1}}) {
    ModuleBuilder b = withSamples();
    b.cell(0, 0, 0, C2, 1, c.firstEffect, c.firstParam).cell(0, 5, 2, 0, 0, c.laterEffect, c.laterParam);
    ByteStream bytes = b.build();
    PTPlayer player;
    EXPECT_EQ(player.load(bytes), c.version);
    EXPECT_EQ(player.vibratoDepth, c.version == 1 ? 6 : 7);
  }
}

TEST(PTLoader, ShortLoopsAreOneShotAndSamplesStartSilent) {
  ModuleBuilder b(1);
  b.sample(1, ModSample{.words = 50, .loopStart = 0, .loopLength = 2});
  b.sample(2, ModSample{.words = 50, .loopStart = 0, .loopLength = 3});
  b.sample(3, ModSample{.words = 50, .loopStart = 5, .loopLength = 10});
  ByteStream bytes = b.build();
  PTPlayer player;
  ASSERT_TRUE(player.load(bytes));
  // A loop of two words counts as none: the sample then repeats two bytes at the end of memory.
  // Three words are a real loop, and the length is cut to the loop's end, (0 + 3) * 2 = 6 of 100
  // bytes.
  const int end = static_cast<int>(player.amiga->memory.size());
  const PTSample& oneShot = *player.samples[1];
  EXPECT_EQ(oneShot.loopPtr, end);
  EXPECT_EQ(oneShot.repeat, 2);
  EXPECT_EQ(player.samples[2]->loopPtr, player.samples[2]->pointer);
  EXPECT_EQ(player.samples[2]->length, 6);
  EXPECT_EQ(player.samples[3]->length, 10 + 20) << "plays up to its loop end";
  // Only the first word of each sample is cleared; the third byte keeps its data.
  for (int s = 1; s <= 3; ++s) {
    const int p = player.samples[static_cast<size_t>(s)]->pointer;
    EXPECT_EQ(player.amiga->memory[static_cast<size_t>(p)], 0);
    EXPECT_EQ(player.amiga->memory[static_cast<size_t>(p) + 1], 0);
    EXPECT_NE(player.amiga->memory[static_cast<size_t>(p) + 2], 0);
  }
  // Sample number 0 has an entry of its own, silent and pointing at the end of memory.
  EXPECT_EQ(player.samples[0]->pointer, end);
  EXPECT_EQ(player.samples[0]->volume, 0);
}

TEST(PTLoader, ZippedModuleLoadsLikeThePlainOne) {
  ModuleBuilder b = withSamples();
  b.title("zipped");
  ByteStream zip = testing::storedZip(b.build());
  zip.endian = Endian::Big;
  PTPlayer player;
  // No cell of this module tells a later version, and the title shows that the header was read
  // from the unpacked data.
  EXPECT_EQ(player.load(zip), PTPlayer::PROTRACKER_10);
  EXPECT_EQ(player.title, "zipped");
}

TEST(PTLoader, TruncatedPatternsRaiseEndOfData) {
  ModuleBuilder b = withSamples(2);
  b.position(1, 1);
  ByteStream bytes = b.build();
  // Long enough to pass the size check, but pattern 1 runs from byte 2108 to 3132, so reading
  // stops 92 bytes into it. That throws, where a wrong tag or size makes load return 0.
  bytes.data.resize(2200);
  PTPlayer player;
  EXPECT_THROW(player.load(bytes), EndOfDataError);
}

TEST(PTPlayer, ForceClampsToTheVariants) {
  Song song(withSamples());
  for (auto [value, version] : {std::pair{0, 1}, std::pair{2, 2}, std::pair{9, 3}}) {
    song.player->force(value);
    EXPECT_EQ(song.player->version, version);
    EXPECT_EQ(song.player->vibratoDepth, version == 1 ? 6 : 7);
  }
  PTPlayer empty;
  empty.force(2);
  EXPECT_EQ(empty.version, 0) << "nothing loaded, nothing to force";
}

TEST(PTPlayer, NotesSamplesAndVolume) {
  ModuleBuilder b = withSamples();
  b.cell(0, 0, 0, C2, 1);
  b.cell(0, 1, 0, C3, 0);  // a note alone restarts the current sample at the new pitch
  b.cell(0, 2, 0, 0, 2);   // a sample alone changes volume and loop, not the sound
  Song song(b);
  song.ticks(6);
  EXPECT_EQ(song.channel(0).audper, C2);
  EXPECT_EQ(song.channel(0).audvol, 48);
  const int started = song.channel(0).audloc;
  song.ticks(6);
  EXPECT_EQ(song.channel(0).audper, C3);
  EXPECT_EQ(song.channel(0).audloc, song.player->samples[1]->pointer);
  song.ticks(1);
  EXPECT_EQ(song.channel(0).audvol, 20);
  EXPECT_EQ(song.channel(0).audloc, started) << "the sound goes on";
  // The channel's next block is already sample 2's loop, which follows once the sound now playing
  // ends.
  EXPECT_EQ(song.channel(0).pointer, song.player->samples[2]->loopPtr);
}

TEST(PTPlayer, TonePortamentoStopsExactlyAtItsTarget) {
  ModuleBuilder b = withSamples();
  b.cell(0, 0, 0, C2, 1);
  b.cell(0, 1, 0, A2, 0, 3, 30);
  b.cell(0, 2, 0, 0, 0, 3, 0);
  Song song(b);
  song.ticks(6 + 1);
  EXPECT_EQ(song.voice(0).period, C2) << "no slide on tick 0";
  song.ticks(5);
  // Five of the six ticks slide: 5 * 30 = 150.
  EXPECT_EQ(song.voice(0).period, C2 - 150);
  EXPECT_EQ(song.channel(0).audper, C2 - 150);
  // Parameter 0 keeps the speed of 30 and the target. Only 24 are left to go, so a full step would
  // overshoot to 248; the slide stops at 254 and clears portaPeriod.
  song.ticks(6);
  EXPECT_EQ(song.voice(0).period, A2);
  EXPECT_EQ(song.voice(0).portaPeriod, 0);
}

TEST(PTPlayer, EmptyCellAfterVibratoReturnsToTheBasePeriod) {
  ModuleBuilder b = withSamples();
  b.cell(0, 0, 0, C2, 1, 4, 0x4F);
  Song song(b);
  song.ticks(3);
  EXPECT_NE(song.channel(0).audper, C2);
  song.ticks(3 + 1);  // row 1, an empty cell: tick 0 keeps the vibrato's period...
  EXPECT_NE(song.channel(0).audper, C2);
  song.ticks(1);  // ...tick 1 restores it
  EXPECT_EQ(song.channel(0).audper, C2);
}

TEST(PTPlayer, RowFlowCommands) {
  struct Case {
    const char* name;
    int effect, param;
    int trackPos, patternPos;  // after row 3 of position 0 has played
  };
  // D's parameter is read as two decimal digits: 0x10 is row 10, and 0x64 is row 64, past the last
  // row, so row 0. patternPos counts cells, four to a row: row 10 is 40, and row 4, reached
  // without a command, is 16.
  for (const Case c :
       {Case{"D64 breaks to row 0", 13, 0x64, 1, 0}, Case{"D10 breaks to row 10", 13, 0x10, 1, 40},
        Case{"B02 jumps", 11, 2, 2, 0}, Case{"nothing", 0, 0, 0, 16}}) {
    ModuleBuilder b = withSamples(2);
    b.length(3).position(1, 1).position(2, 1);
    b.cell(0, 3, 1, 0, 0, c.effect, c.param);
    Song song(b);
    song.ticks(4 * 6);
    EXPECT_EQ(song.player->trackPos, c.trackPos) << c.name;
    EXPECT_EQ(song.player->patternPos, c.patternPos) << c.name;
  }
}

TEST(PTPlayer, PatternDelayRepeatsTheRowsTickZeroEffects) {
  ModuleBuilder b = withSamples();
  b.cell(0, 0, 0, C2, 1, 14, 0xE2).cell(0, 0, 1, C2, 1, 14, 0x13);
  Song song(b);
  // EE2 adds two repetitions, so the row lasts 18 ticks and patternPos must not move before the
  // last of them.
  song.ticks(3 * 6 - 1);
  EXPECT_EQ(song.player->patternPos, 0);
  song.ticks(1);
  EXPECT_EQ(song.player->patternPos, 4);
  EXPECT_EQ(song.voice(1).period, C2 - 9) << "E13 applied three times";
}

TEST(PTPlayer, PatternLoopPlaysTheRangeThreeTimes) {
  ModuleBuilder b = withSamples();
  b.cell(0, 16, 0, 0, 0, 14, 0x60).cell(0, 20, 0, 0, 0, 14, 0x62);
  Song song(b);
  int row20 = 0;
  while (!song.player->amiga->complete()) {
    // Looked at before the tick runs, so each pass counts row 20 (cell 80) once. E62 jumps back to
    // row 16 twice, which makes three passes.
    if (song.player->tick == 0 && song.player->patternPos == 80) ++row20;
    song.ticks(1);
  }
  EXPECT_EQ(row20, 3);
}

TEST(PTPlayer, SpeedAndTempo) {
  struct Case {
    int param, speed, samplesTick;
  };
  // Parameters below 0x20 set the speed, the others the tempo: 110250 / 32 gives 3445 frames, as
  // the default 125 gives 882. F00 changes neither.
  for (const Case c : {Case{0x1F, 31, 882}, Case{0x20, 6, 3445}, Case{0x00, 6, 882}}) {
    ModuleBuilder b = withSamples();
    b.cell(0, 0, 0, 0, 0, 15, c.param);
    Song song(b);
    song.ticks(1);
    EXPECT_EQ(song.player->speed, c.speed) << c.param;
    EXPECT_EQ(song.player->amiga->samplesTick, 882)
        << c.param << ": the tick it is read on keeps the old tempo";
    song.ticks(1);
    EXPECT_EQ(song.player->amiga->samplesTick, c.samplesTick) << c.param;
  }
}

TEST(PTPlayer, SampleOffsetBeyondTheSamplePlaysTwoBytes) {
  ModuleBuilder b = withSamples();
  b.cell(0, 0, 0, C2, 1, 9, 0x02);  // 512 bytes into a 400-byte sample
  // 2000 bytes, so that even the doubled offset of 512 falls inside the sample.
  b.sample(3, ModSample{.words = 1000});
  b.cell(0, 0, 1, C2, 3, 9, 0x01);
  Song song(b);
  song.ticks(1);
  EXPECT_EQ(song.voice(0).length, 2);
  // The restart saw the offset once; the voice keeps it twice for later restarts.
  const int start = song.player->samples[3]->pointer;
  EXPECT_EQ(song.voice(1).pointer, start + 512);
  EXPECT_EQ(song.voice(1).length, 2000 - 512);
  EXPECT_EQ(song.channel(1).audloc, start + 256);
}

TEST(PTPlayer, NoteCutAndNoteDelay) {
  ModuleBuilder b = withSamples();
  b.cell(0, 0, 0, C2, 1, 14, 0xC0).cell(0, 0, 1, C2, 1, 14, 0xD0).cell(0, 0, 2, C2, 1, 14, 0xD3);
  b.cell(0, 0, 3, C2, 1, 14, 0xD9);
  Song song(b);
  song.ticks(1);
  EXPECT_EQ(song.channel(0).audvol, 0);
  // ED0 plays its note on tick 0 like a plain one; 32 is the channel's wait before a restarted
  // sound begins.
  EXPECT_EQ(song.channel(1).delay, 32);
  EXPECT_EQ(song.channel(1).audena, 1);
  EXPECT_EQ(song.channel(2).audena, 0);
  // Ticks 1 to 3: ED3 starts its note on the last of them. ED9 waits for a tick 9 that a row of
  // six ticks, 0 to 5, never reaches.
  song.ticks(3);
  EXPECT_EQ(song.channel(2).audena, 1);
  song.ticks(2);
  EXPECT_EQ(song.channel(3).audena, 0) << "a delay beyond the row never plays";
}

TEST(PTPlayer, InvertLoopNegatesLoopBytesUntilTheNextPlayback) {
  ModuleBuilder b = withSamples();
  b.cell(0, 0, 0, 0, 0, 8, 0);  // version 3
  // At the highest speed, F, the first byte is already negated on the row's tick 0, and it is the
  // loop's second byte.
  b.cell(0, 1, 0, C2, 2, 14, 0xFF);
  Song song(b);
  const PTSample& s = *song.player->samples[2];
  const int before = song.player->amiga->memory[static_cast<size_t>(s.loopPtr) + 1];
  song.ticks(6 + 1);
  EXPECT_EQ(song.player->amiga->memory[static_cast<size_t>(s.loopPtr) + 1], -before);
  song.player->stop();
  song.player->play(song.output);
  EXPECT_EQ(song.player->amiga->memory[static_cast<size_t>(s.loopPtr) + 1], before)
      << "the next playback starts from the samples as loaded";
}

TEST(PTPlayer, SongCompletesWhenPlayPassesTheLastPosition) {
  ModuleBuilder b = withSamples(2);
  b.length(2).position(1, 1);
  Song song(b);
  // Two positions of 64 rows at 6 ticks make 768 ticks. The song completes on the very last one,
  // which also takes trackPos back to 0.
  song.ticks(2 * 64 * 6 - 1);
  EXPECT_EQ(song.player->amiga->complete(), 0);
  song.ticks(1);
  EXPECT_EQ(song.player->amiga->complete(), 1);
  EXPECT_EQ(song.player->trackPos, 0);
}

}  // namespace
}  // namespace trackplay
