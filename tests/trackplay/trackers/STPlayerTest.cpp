// The 15-sample SoundTrackers: the plausibility score, the four trackers' versions, timing and commands.
#include <gtest/gtest.h>

#include "ModuleBuilder.h"
#include "trackplay/trackers/STPlayer.h"

namespace trackplay {
namespace {

using testing::StModuleBuilder;
using testing::StSample;

// Amiga periods, where a smaller number is a higher pitch. E2 and G2 lie four and seven semitones
// above C2, the steps that the arpeggio parameter 0x47 asks for.
constexpr int C2 = 428, E2 = 339, G2 = 285;

// The base module of these tests. The volume of 50 matters: it differs from the volumes the
// commands set, so a test can tell an ignored volume command from an obeyed one.
StModuleBuilder withSample(int patterns = 1) {
  StModuleBuilder b(patterns);
  b.sample(1, StSample{.words = 300, .volume = 50});
  return b;
}

// A loaded module that is already playing when the constructor returns. Tests then step it tick by
// tick and read the channel registers in between, without pulling audio from the output. Loading
// is checked with EXPECT because gtest's ASSERT macros cannot be used in a constructor.
struct Song {
  std::shared_ptr<STPlayer> player = std::make_shared<STPlayer>();
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();

  explicit Song(const StModuleBuilder& module, int forced = 0) {
    ByteStream bytes = module.build();
    EXPECT_NE(player->load(bytes), 0);
    // Forcing has to follow the load, since a player with nothing loaded keeps version 0. A forced
    // value of 0 leaves the version that the loader detected.
    if (forced) player->force(forced);
    player->play(output);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) player->process();
  }
  AmigaChannel& channel(int v) { return player->amiga->channels[static_cast<size_t>(v)]; }
};

TEST(STLoader, PlausibilityScore) {
  struct Case {
    const char* name;
    StModuleBuilder module;
    bool accepted;
  };
  StModuleBuilder blank = withSample();
  blank.title("").sample(1, StSample{.words = 300, .name = ""});
  StModuleBuilder twoBadOrders = withSample();  // title and one name score 2
  twoBadOrders.position(100, 65).position(101, 65);
  // The boundary partner of the case above: an order of 64 is still accepted, one of 65 is not.
  StModuleBuilder sixtyFour = withSample();
  sixtyFour.position(100, 64).position(101, 64);
  StModuleBuilder badNotes = withSample();
  // One period on either side of the note table, which runs from 113 to 856.
  badNotes.cell(0, 0, 0, 100, 1).cell(0, 1, 0, 900, 1);
  StModuleBuilder badName = withSample();
  badName.title("\x01song");
  const Case cases[] = {
      {"plain", withSample(), true},
      {"empty texts", blank, false},
      {"two orders above 64", twoBadOrders, false},
      {"orders of 64", sixtyFour, true},
      {"two notes off the table", badNotes, false},
      {"one illegal text", badName, true},
  };
  for (const Case& c : cases) {
    ByteStream bytes = c.module.build();
    STPlayer player;
    EXPECT_EQ(player.load(bytes) != 0, c.accepted) << c.name;
  }
}

// Samples that claim more bytes than the file has leave no cell to score: no module, however good
// its texts.
TEST(STLoader, DataWithoutAReadableCellIsNoModule) {
  StModuleBuilder b = withSample();
  b.sample(2, StSample{.words = 30000});
  ByteStream bytes = b.build();
  // The sample headers still claim 2 x (300 + 30000) = 60600 bytes, far more than the 4000 left.
  bytes.data.resize(4000);
  STPlayer player;
  EXPECT_EQ(player.load(bytes), 0);
  ByteStream tooShort(std::vector<uint8_t>(1625, 'A'));
  EXPECT_EQ(player.load(tooShort), 0);
  player.force(STPlayer::DOC_SOUNDTRACKER_20);
  EXPECT_EQ(player.version, 0) << "nothing loaded, nothing to force";
}

TEST(STLoader, VersionFromSampleLengthsAndTheLastTellingCell) {
  struct Case {
    const char* name;
    int words;
    std::vector<int> effects;  // in file order, one cell each
    int version;
  };
  const Case cases[] = {
      {"slides only", 300, {1, 2}, STPlayer::ULTIMATE_SOUNDTRACKER},
      {"long sample", 5000, {1, 2}, STPlayer::MASTER_SOUNDTRACKER},
      {"long sample, volume", 5000, {1, 12}, STPlayer::DOC_SOUNDTRACKER_9},
      {"jump last", 300, {12, 11}, STPlayer::DOC_SOUNDTRACKER_20},
      {"break then volume", 300, {13, 15}, STPlayer::DOC_SOUNDTRACKER_9},
  };
  for (const Case& c : cases) {
    StModuleBuilder b(1);
    b.sample(1, StSample{.words = c.words});
    // One row per effect in the same channel, so list order is file order and the last telling
    // effect decides: 12 then 11 gives version 2.0, 13 then 15 gives version 9.
    for (size_t i = 0; i < c.effects.size(); ++i) b.cell(0, static_cast<int>(i), 0, C2, 1, c.effects[i], 1);
    ByteStream bytes = b.build();
    STPlayer player;
    EXPECT_EQ(player.load(bytes), c.version) << c.name;
  }
}

TEST(STLoader, LoopedSamplePlaysOnlyItsLoop) {
  StModuleBuilder b(1);
  b.sample(1, StSample{.words = 100, .loopStart = 40, .loopLength = 30});
  b.sample(2, StSample{.words = 100, .loopStart = 0, .loopLength = 30});
  ByteStream bytes = b.build();
  STPlayer player;
  ASSERT_NE(player.load(bytes), 0);
  // The loop start counts bytes but the loop length counts words: start 40 stays 40, length 30
  // becomes 60 bytes. The 40 bytes ahead of the loop are skipped, and the four zeroed bytes are
  // the first of the loop, not of the stored sample.
  const AmigaSample& looped = *player.samples[1];
  EXPECT_EQ(looped.pointer, 40);
  EXPECT_EQ(looped.loopPtr, 40);
  EXPECT_EQ(looped.length, 60);
  for (int i = 40; i < 44; ++i) EXPECT_EQ(player.amiga->memory[static_cast<size_t>(i)], 0);
  EXPECT_NE(player.amiga->memory[44], 0);
  const AmigaSample& once = *player.samples[2];
  EXPECT_EQ(once.repeat, 2) << "loop start 0: played once";
  EXPECT_EQ(once.loopPtr, static_cast<int>(player.amiga->memory.size()));
}

// D.O.C. SoundTracker 9 keeps the fixed tick: its own replay code plays "cant" at 882 frames a tick.
// Ultimate SoundTracker's tempo byte sets the CIA timer to (240 - tempo) x 122 periods of its clock,
// 709 379 Hz on PAL and 715 909 Hz on NTSC: no whole number of frames (to a tenth of a millionth).
TEST(STPlayer, TickLengthFollowsTheTempoUnderUltimateSoundTracker) {
  struct Case {
    int version, tempo, ntsc;
    double frames;
  };
  // Frames per unit of (240 - tempo) at 44100 Hz, about 7.584 on PAL and 7.515 on NTSC. Tempo 120
  // thus gives ticks of about 910.13 and 901.82 frames. Tempo 240 would make the timer zero, and
  // the fixed tick of 44100 / 50 = 882 is expected instead; the fixed NTSC tick is 44100 / 60 =
  // 735.
  constexpr double PAL = 122 * 44100 / 709379.0, NTSC = 122 * 44100 / 715909.0;
  for (const Case c :
       {Case{1, 120, 0, 120 * PAL}, Case{1, 120, 1, 120 * NTSC}, Case{1, 0, 0, 240 * PAL},
        Case{1, 240, 0, 882}, Case{2, 120, 0, 882}, Case{3, 120, 0, 882}, Case{4, 120, 1, 735}}) {
    StModuleBuilder b = withSample();
    b.tempo(c.tempo);
    Song song(b, c.version);
    // The constructor has already started the song, so it is stopped, switched to the wanted clock
    // and started again before the tick length is read.
    song.player->stop();
    song.player->ntsc(c.ntsc);
    song.player->play(song.output);
    EXPECT_NEAR(song.player->amiga->samplesTick, c.frames, c.frames * 1e-7)
        << c.version << " " << c.tempo << " " << c.ntsc;
  }
}

TEST(STPlayer, UltimateSoundTrackerArpeggioAndPitchBend) {
  StModuleBuilder b = withSample();
  b.cell(0, 0, 0, C2, 1, 1, 0x47).cell(0, 0, 1, C2, 1, 2, 0x30).cell(0, 0, 2, C2, 1, 2, 0x05);
  Song song(b, STPlayer::ULTIMATE_SOUNDTRACKER);
  const int arpeggio[] = {C2, E2, G2, C2};
  for (int t = 0; t < 4; ++t) {
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audper, arpeggio[t]) << "tick " << t;
  }
  // Four ticks have run but the first one does not bend, so the period moves three times: 3 x 3 up
  // here, 3 x 5 down in the next channel.
  EXPECT_EQ(song.channel(1).audper, C2 + 9) << "bends up by the high nibble, unlimited";
  EXPECT_EQ(song.channel(2).audper, C2 - 15);
}

TEST(STPlayer, SlidesStartFromZeroOnARowWithoutNote) {
  StModuleBuilder b = withSample();
  b.cell(0, 0, 0, C2, 1).cell(0, 1, 0, 0, 0, 2, 0x13).cell(0, 1, 1, 0, 0, 1, 0x01);
  Song song(b, STPlayer::DOC_SOUNDTRACKER_9);
  // Six ticks finish row 0 at the default speed, the seventh reads row 1 and the eighth slides
  // once. The C2 of row 0 is not the starting point: channel 0 goes from 0 to 3, and channel 1,
  // sliding below 0, is held at the shortest period, 113.
  song.ticks(6 + 2);
  EXPECT_EQ(song.channel(0).audper, 3) << "portamento down adds the low nibble to 0";
  EXPECT_EQ(song.channel(1).audper, 113);
}

TEST(STPlayer, VolumeCommandByVersion) {
  StModuleBuilder b = withSample();
  b.cell(0, 0, 0, C2, 1, 12, 0).cell(0, 1, 0, 0, 0, 12, 20);
  for (auto [version, rowVolume, laterVolume] :
       {std::tuple{STPlayer::DOC_SOUNDTRACKER_9, 0, 20}, std::tuple{STPlayer::DOC_SOUNDTRACKER_20, 0, 20},
        std::tuple{STPlayer::ULTIMATE_SOUNDTRACKER, 50, 50}}) {
    Song song(b, version);
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audvol, rowVolume) << version;
    // This ends on the second tick of row 1, after its volume command was read. Ultimate
    // SoundTracker does not know command 12, so the sample's own 50 stands in both rows.
    song.ticks(6 + 1);
    EXPECT_EQ(song.channel(0).audvol, laterVolume) << version;
  }
}

TEST(STPlayer, JumpsOfDocSoundTracker20) {
  StModuleBuilder b = withSample(2);
  b.length(3).position(1, 1).position(2, 1);
  b.cell(0, 0, 0, C2, 1, 11, 2).cell(0, 0, 1, 0, 0, 13, 0);
  Song song(b, STPlayer::DOC_SOUNDTRACKER_20);
  song.ticks(6);
  // A jump to 2 stores 1, one short of its target. With the flag cancelled by the break in the
  // next channel, the song stays at position 1 and carries on with the next row; patternPos counts
  // cells, four to a row.
  EXPECT_EQ(song.player->trackPos, 1) << "the jump set the position, the break cancelled the flag";
  EXPECT_EQ(song.player->patternPos, 4);
}

TEST(STPlayer, SpeedOfZeroHoldsTheRow) {
  StModuleBuilder b = withSample();
  // The low nibble of 0x10 is zero, and that counts as speed 0. At the default speed, 200 ticks
  // would have passed 33 rows.
  b.cell(0, 0, 0, C2, 1, 15, 0x10);
  Song song(b, STPlayer::DOC_SOUNDTRACKER_20);
  song.ticks(200);
  EXPECT_EQ(song.player->patternPos, 0);
}

}  // namespace
}  // namespace trackplay
