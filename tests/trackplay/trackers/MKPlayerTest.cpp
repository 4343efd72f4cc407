// NoiseTracker and SoundTracker 2.x rules, driven tick by tick on modules built in code.
#include <gtest/gtest.h>

#include "ModuleBuilder.h"
#include "trackplay/trackers/HMPlayer.h"
#include "trackplay/trackers/MKPlayer.h"
#include "trackplay/trackers/PTPlayer.h"
#include "trackplay/trackers/STPlayer.h"

namespace trackplay {
namespace {

using testing::ModSample;
using testing::ModuleBuilder;

constexpr int C2 = 428, E2 = 339, G2 = 285, C3 = 214;

// Tests build on the volume of 40 set here: the slide test tells it apart from a volume set by
// command.
ModuleBuilder withSample(int patterns = 1, std::string tag = "M.K.") {
  ModuleBuilder b(patterns, std::move(tag));
  b.sample(1, ModSample{.words = 200, .volume = 40});
  return b;
}

struct Song {
  std::shared_ptr<MKPlayer> player = std::make_shared<MKPlayer>();
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();

  explicit Song(const ModuleBuilder& module, int forced = 0) {
    ByteStream bytes = module.build();
    player->load(bytes);
    // Forcing has to follow the load, because a player without a song ignores it, and it comes
    // before play so that the first tick already obeys the chosen rules.
    if (forced) player->force(forced);
    player->play(output);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) player->process();
  }
  AmigaChannel& channel(int v) { return player->amiga->channels[static_cast<size_t>(v)]; }
};

TEST(MKLoader, VersionFromCommandsRestartNamesAndLengths) {
  struct Case {
    const char* name;
    int effect, restart, words;
    const char* sampleName;
    int version;
  };
  // 16385 words are 32770 bytes, just over 32 KiB. Commands 3 and 4 point to NoiseTracker, 6 to
  // its version 2.0, and 7, 8 and 9 make the loader decline with 0.
  const Case cases[] = {
      {"plain", 0, 127, 200, "", MKPlayer::SOUNDTRACKER_23},
      {"long sample", 0, 127, 16385, "", MKPlayer::SOUNDTRACKER_24},
      {"tone portamento", 3, 127, 200, "", MKPlayer::NOISETRACKER_10},
      {"vibrato, restart 1", 4, 1, 200, "", MKPlayer::NOISETRACKER_11},
      {"restart alone", 0, 1, 200, "", MKPlayer::NOISETRACKER_11},
      {"vibrato + slide", 6, 1, 200, "", MKPlayer::NOISETRACKER_20},
      {"named 2.0", 3, 127, 200, "bass nt2.0", MKPlayer::NOISETRACKER_20},
      {"tremolo", 7, 127, 200, "", 0},
      {"panning", 8, 127, 200, "", 0},
      {"sample offset", 9, 127, 200, "", 0},
  };
  for (const Case& c : cases) {
    ModuleBuilder b(1);
    b.sample(1, ModSample{.words = c.words, .name = c.sampleName});
    // With two positions a restart of 1 lies inside the song and counts as evidence, while 127
    // lies outside and does not. The cell sits in row 3, channel 1, so a loader that looked at the
    // first cell alone would miss it.
    b.length(2).restart(c.restart).cell(0, 3, 1, C2, 1, c.effect, 0x11);
    ByteStream bytes = b.build();
    MKPlayer player;
    EXPECT_EQ(player.load(bytes), c.version) << c.name;
    if (c.version) {
      // The depth is a right shift, so the smaller number swings wider: 15 * 255 is 3825, which
      // gives 59 shifted by 6 and 29 shifted by 7.
      EXPECT_EQ(player.vibratoDepth, c.version == MKPlayer::NOISETRACKER_20 ? 6 : 7) << c.name;
    }
  }
}

// An "M.K." file that uses what only ProTracker has is ProTracker's; "FLT4" files keep the old rules.
TEST(MKLoader, DeclinesProTrackerOnlyModules) {
  struct Case {
    const char* tag;
    int finetune, effect, param;
    bool accepted;
  };
  // The pairs mark the borders. Finetune counts by its low nibble, so 0x10 passes as 0. Command 14
  // passes with a high nibble of 0, and command 15 passes up to 0x1F, since 0x20 is already a
  // tempo.
  const Case cases[] = {
      {"M.K.", 0, 14, 0x01, true},  {"M.K.", 0, 15, 0x1F, true},  {"M.K.", 1, 0, 0, false},
      {"M.K.", 8, 0, 0, false},     {"M.K.", 0x10, 0, 0, true},   {"M.K.", 0, 14, 0x11, false},
      {"M.K.", 0, 14, 0x90, false}, {"M.K.", 0, 15, 0x20, false}, {"FLT4", 1, 14, 0x11, true},
      {"FLT4", 0, 15, 0x7D, true},
  };
  for (const Case& c : cases) {
    ModuleBuilder b(1, c.tag);
    b.sample(1, ModSample{.words = 100, .finetune = c.finetune});
    b.cell(0, 1, 2, C2, 1, c.effect, c.param);
    ByteStream bytes = b.build();
    MKPlayer player;
    EXPECT_EQ(player.load(bytes) != 0, c.accepted)
        << c.tag << " finetune " << c.finetune << " effect " << c.effect << " param " << c.param;
  }
}

TEST(MKLoader, RestartBeyondTheSongIsZeroAndForcedNoiseTracker10KeepsIt) {
  ModuleBuilder b = withSample();
  // Positions run from 0 to 2, so a restart of 3 is the first value outside the song.
  b.length(3).restart(3);
  ByteStream bytes = b.build();
  MKPlayer player;
  ASSERT_EQ(player.load(bytes), MKPlayer::SOUNDTRACKER_23);
  EXPECT_EQ(player.restart, 0);

  // A restart inside the song is evidence of NoiseTracker 1.1, so the same module now loads as
  // another version.
  b.restart(2);
  bytes = b.build();
  ASSERT_EQ(player.load(bytes), MKPlayer::NOISETRACKER_11);
  player.force(MKPlayer::NOISETRACKER_10);
  EXPECT_EQ(player.restart, 0);
  EXPECT_EQ(player.restartSave, 2);
  // Forcing 1.0 cleared restart but left the file's value in restartSave; without that copy this
  // switch could not bring 2 back.
  player.force(MKPlayer::NOISETRACKER_20);
  EXPECT_EQ(player.restart, 2);
  EXPECT_EQ(player.vibratoDepth, 6);
}

// A loop from the start of the sample repeats after the whole sample, unless it is 4 bytes or less.
TEST(MKLoader, LoopsFromTheSampleStart) {
  ModuleBuilder b(1);
  // Loop fields are in words here while the loaded fields are in bytes: 3 words become a repeat of
  // 6, and 2 words fall on the 4-byte limit.
  b.sample(1, ModSample{.words = 50, .loopStart = 0, .loopLength = 3});
  b.sample(2, ModSample{.words = 50, .loopStart = 0, .loopLength = 2});
  b.sample(3, ModSample{.words = 50, .loopStart = 10, .loopLength = 20});
  ByteStream bytes = b.build();
  MKPlayer player;
  ASSERT_TRUE(player.load(bytes));
  // The offset just past the sample memory serves as the loop address of a sample that plays once.
  const int silence = static_cast<int>(player.amiga->memory.size());
  const AmigaSample& whole = *player.samples[1];
  EXPECT_EQ(whole.loopPtr, whole.pointer);
  EXPECT_EQ(whole.length, 100);
  EXPECT_EQ(whole.repeat, 6);
  const AmigaSample& once = *player.samples[2];
  EXPECT_EQ(once.loopPtr, silence);
  EXPECT_EQ(once.repeat, 2);
  const AmigaSample& looped = *player.samples[3];
  EXPECT_EQ(looped.loopPtr, looped.pointer + 20);
  // The loop starts at byte 20 and is 40 bytes long, so the 40 bytes after it are never reached.
  EXPECT_EQ(looped.length, 60) << "plays up to the loop's end";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(player.amiga->memory[static_cast<size_t>(looped.pointer + i)], 0);
}

// A load that a replayer declines leaves no earlier song behind for force to bring back.
template <class Player>
void declinedLoadLeavesNothing(ByteStream good) {
  Player player;
  ASSERT_NE(player.load(good), 0);
  // 4000 bytes are more than a header and a pattern need, so the junk is turned down for its
  // content and not for its length.
  ByteStream junk(std::vector<uint8_t>(4000, 0));
  EXPECT_EQ(player.load(junk), 0);
  // A player that still held the first song would take on a version here.
  player.force(2);
  EXPECT_EQ(player.version, 0);
}

TEST(MKLoader, DeclinedLoadLeavesNothingToForce) {
  // The module must be one that the player accepts, or the first load would fail: a plain "M.K."
  // file suits two of them, the others need their own format.
  declinedLoadLeavesNothing<MKPlayer>(withSample().build());
  declinedLoadLeavesNothing<PTPlayer>(withSample().build());
  declinedLoadLeavesNothing<HMPlayer>(withSample(1, "FEST").build());
  testing::StModuleBuilder st;
  st.sample(1, testing::StSample{.words = 100});
  declinedLoadLeavesNothing<STPlayer>(st.build());
}

TEST(MKPlayer, ArpeggioStepsThroughThePlainTable) {
  ModuleBuilder b = withSample();
  b.cell(0, 0, 0, C2, 1, 0, 0x47);
  Song song(b);
  // 0x47 adds 4 semitones on the second tick and 7 on the third, and the cycle of three fits twice
  // into a row of six ticks.
  const int expected[] = {C2, E2, G2, C2, E2, G2};
  for (int t = 0; t < 6; ++t) {
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audper, expected[t]) << "tick " << t;
  }
}

TEST(MKPlayer, TonePortamentoStopsAtItsTargetAndKeepsItsSpeed) {
  ModuleBuilder b = withSample();
  b.cell(0, 0, 0, C2, 1).cell(0, 1, 0, 400, 0, 3, 10).cell(0, 2, 0, 0, 0, 3, 0);
  Song song(b);
  song.ticks(6 + 1);
  // Tick 0 of row 1 stores the target without sliding, so these are ticks 1 to 5. The third step
  // would reach 398 and is held at 400.
  for (const int period : {418, 408, 400, 400, 400}) {
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audper, period);
  }
  EXPECT_EQ(song.player->voices[0].portaPeriod, 0);
}

// A swing of 15 x 255 >> 7 under the old versions, twice that under NoiseTracker 2.0.
TEST(MKPlayer, VibratoDepthFollowsTheVersion) {
  for (auto [version, swing] :
       {std::pair{MKPlayer::NOISETRACKER_10, 29}, std::pair{MKPlayer::NOISETRACKER_20, 59}}) {
    ModuleBuilder b = withSample();
    // The high nibble 8 moves the wave position by 32 a tick, and the low nibble 15 is the depth.
    b.cell(0, 0, 0, C2, 1, 4, 0x8F);
    Song song(b, version);
    song.ticks(3);  // positions 0 and 32 pass; position 64 is the crest
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audper, C2 + swing) << version;
  }
}

TEST(MKPlayer, SetVolumeIsTheSlideBaseOnlyUnderNoiseTracker20) {
  for (auto [version, after] :
       {std::pair{MKPlayer::NOISETRACKER_11, 44}, std::pair{MKPlayer::NOISETRACKER_20, 24}}) {
    ModuleBuilder b = withSample();
    b.cell(0, 0, 0, C2, 1, 12, 20).cell(0, 1, 0, 0, 0, 10, 0x40);
    Song song(b, version);
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audvol, 20);
    // The remaining five ticks of row 0 and tick 0 of row 1 pass without a slide, then tick 1 adds
    // 4. Version 1.1 starts from the sample's 40 and gives 44; 2.0 starts from the 20 set by
    // command and gives 24.
    song.ticks(6 + 1);
    EXPECT_EQ(song.channel(0).audvol, after) << version;
  }
}

TEST(MKPlayer, JumpsToggleAndSpeedIsLimited) {
  ModuleBuilder b = withSample(2);
  b.length(3).position(1, 1).position(2, 1);
  // Channels are handled in order: B02 stores position 1, one before its target, and sets the
  // flag, then D00 flips the flag back. With speed 1 the row ends within this first tick, so
  // patternPos moves on by one row of 4 cells.
  b.cell(0, 0, 0, C2, 1, 11, 2).cell(0, 0, 1, 0, 0, 13, 0).cell(0, 0, 2, 0, 0, 15, 0);
  Song song(b);
  song.ticks(1);
  EXPECT_EQ(song.player->speed, 1) << "F00 is speed 1";
  EXPECT_EQ(song.player->jumpFlag, 0) << "B and D cancel";
  EXPECT_EQ(song.player->trackPos, 1) << "but the jump has set the position";
  EXPECT_EQ(song.player->patternPos, 4);
}

TEST(MKPlayer, CancelledJumpToPositionZeroStaysInTheOrderList) {
  ModuleBuilder b = withSample();
  b.cell(0, 0, 0, C2, 1, 11, 0).cell(0, 0, 1, 0, 0, 13, 0);
  Song song(b);
  song.ticks(6);
  // One before position 0 wraps to 127, the last of the 128 order entries. A plain -1 would index
  // in front of the list.
  EXPECT_EQ(song.player->trackPos, 127);
  // Row 1 is now played from entry 127, which must be a readable position.
  song.ticks(6);
  EXPECT_EQ(song.player->patternPos, 8);
}

TEST(MKPlayer, SongEndGoesOnAtTheRestartPosition) {
  ModuleBuilder b = withSample(2);
  // D00 cuts both patterns to a single row, so six ticks play one position. Leaving position 1
  // passes the end of the order, and play returns to 1 instead of 0.
  b.length(2).restart(1).position(1, 1).cell(0, 0, 0, C2, 1, 13, 0).cell(1, 0, 0, C3, 1, 13, 0);
  Song song(b);
  song.ticks(6);
  EXPECT_EQ(song.player->trackPos, 1);
  EXPECT_EQ(song.player->amiga->complete(), 0);
  song.ticks(6);
  EXPECT_EQ(song.player->trackPos, 1);
  EXPECT_EQ(song.player->amiga->complete(), 1);
}

}  // namespace
}  // namespace trackplay
