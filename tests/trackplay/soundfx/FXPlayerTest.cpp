// SoundFX rules, driven tick by tick on modules built in code.
#include <gtest/gtest.h>

#include <algorithm>

#include "SfxBuilder.h"
#include "trackplay/FileLoader.h"
#include "trackplay/soundfx/FXPlayer.h"

namespace trackplay {
namespace {

using testing::SfxBuilder;
using testing::SfxSample;

// Builds small modules in memory, loads them and checks what the loader stores and what the player
// does on given ticks. withSamples supplies two samples, the tests add cells, and Song turns the
// result into a started player. One process() call is one tick, so tests count ticks to reach a
// row: at six ticks a row, tick 1 reads row 0 and tick 7 reads row 1. Results are read from the
// voices, the channels and the song position. State carries over between calls, so the checks
// depend on their order.
constexpr int C2 = 428;

SfxBuilder withSamples(bool extended = false, int patterns = 1) {
  SfxBuilder b(extended, patterns);
  // Sample 1 keeps the builder's loop start of 0 and plays as a one-shot. Sample 2 loops from byte
  // 10 for 40 words. Loaded, sample 1 takes bytes 0 to 399 and sample 2 starts at 400, with its
  // loop at 410.
  b.sample(1, SfxSample{.size = 400, .words = 200, .volume = 48});
  b.sample(2, SfxSample{.size = 200, .words = 100, .volume = 20, .loopStart = 10, .loopWords = 40});
  return b;
}

// A loaded and started player whose ticks the test runs by hand.
struct Song {
  std::shared_ptr<FXPlayer> player = std::make_shared<FXPlayer>();
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();

  explicit Song(const SfxBuilder& module) {
    ByteStream bytes = module.build();
    player->load(bytes);
    player->play(output);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) player->process();
  }
  // The channel's period after each of the next n ticks.
  std::vector<int> periods(int voice, int n) {
    // The period is read after the tick, so the first entry belongs to the tick after the last one
    // already run. The ticks are used up: a second call continues the song.
    std::vector<int> seen;
    for (int i = 0; i < n; ++i) {
      player->process();
      seen.push_back(channel(voice).audper);
    }
    return seen;
  }
  FXVoice& voice(int v) { return player->voices[static_cast<size_t>(v)]; }
  AmigaChannel& channel(int v) { return player->amiga->channels[static_cast<size_t>(v)]; }
};

TEST(FXPlayer, PeriodTableHoldsFourLowNotesThreeOctavesAndItsEnd) {
  const auto& p = FXPlayer::PERIODS;
  EXPECT_EQ(std::vector<int>(p.begin(), p.begin() + 5), (std::vector<int>{1076, 1016, 960, 906, 856}));
  EXPECT_EQ(p[16], 428);
  EXPECT_EQ(p[39], 113);
  // The 27 values of 113 are the last note at index 39 and the entries up to 65, which repeat it
  // before the -1 at index 66.
  EXPECT_EQ(std::count(p.begin() + 39, p.end(), 113), 27);
  EXPECT_EQ(p[66], -1);
}

TEST(FXLoader, AcceptsItsTagsAndSizes) {
  struct Case {
    bool extended;
    int size;  // bytes the module is cut or padded to
    bool accepted;
  };
  for (const Case c :
       {Case{false, 1686, true}, Case{false, 1685, false}, Case{true, 2350, true}, Case{true, 2349, false}}) {
    ByteStream bytes = SfxBuilder(c.extended).build();
    // A default "SONG" module is 660 bytes of header and order plus 1024 bytes of pattern, which
    // the builder pads from 1684 to 1686. Cutting it to 1685 therefore removes padding, and the
    // load is refused for its size alone.
    bytes.data.resize(static_cast<size_t>(c.size), 0);
    FXPlayer player;
    EXPECT_EQ(player.load(bytes) != 0, c.accepted) << c.extended << " " << c.size;
  }
  ByteStream untagged = SfxBuilder().build();
  // Fifteen 4-byte sizes come first, so the tag starts at byte 60.
  untagged.data[60] = 'X';
  FXPlayer player;
  EXPECT_EQ(player.load(untagged), 0);
}

TEST(FXLoader, VersionComesFromTheLastTellingCell) {
  struct Case {
    int firstNote, firstEffect, laterNote, laterEffect, version;
  };
  // The later cell overrides the earlier one in both directions: -4 and then effect 9 gives
  // SOUNDFX_18, effect 9 and then -5 gives SOUNDFX_19. A period of 900 also tells for SOUNDFX_18,
  // while the codes -3 and -2 leave the version at SOUNDFX_10.
  for (const Case c : {Case{C2, 0, C2, 0, FXPlayer::SOUNDFX_10}, Case{-4, 0, C2, 0, FXPlayer::SOUNDFX_19},
                       Case{-4, 0, C2, 9, FXPlayer::SOUNDFX_18}, Case{C2, 9, -5, 0, FXPlayer::SOUNDFX_19},
                       Case{900, 0, C2, 0, FXPlayer::SOUNDFX_18}, Case{-3, 0, -2, 0, FXPlayer::SOUNDFX_10}}) {
    SfxBuilder b = withSamples();
    b.cell(0, 0, 0, c.firstNote, 1, c.firstEffect).cell(0, 9, 3, c.laterNote, 1, c.laterEffect);
    ByteStream bytes = b.build();
    FXPlayer player;
    EXPECT_EQ(player.load(bytes), c.version)
        << c.firstNote << " then " << c.laterNote << "/" << c.laterEffect;
  }
  SfxBuilder b = withSamples(true);
  // In the extended format the tag settles the version: a code and an effect that tell for other
  // versions under "SONG" change nothing here.
  b.cell(0, 0, 0, -4, 1, 9);
  ByteStream bytes = b.build();
  FXPlayer player;
  EXPECT_EQ(player.load(bytes), FXPlayer::SOUNDFX_20);
}

TEST(FXLoader, ReadsSamplesOrderAndCells) {
  SfxBuilder b = withSamples(false, 3);
  b.sample(4, SfxSample{.size = 100, .words = 50, .volume = 33, .loopStart = 0, .loopWords = 20});
  b.length(3).position(0, 2).position(1, 0).position(2, 1);
  b.cell(1, 63, 2, C2, 4, 5, 0x12);
  ByteStream bytes = b.build();
  FXPlayer player;
  ASSERT_EQ(player.load(bytes), FXPlayer::SOUNDFX_10);
  EXPECT_EQ(player.tempo, 122 * 120);
  EXPECT_EQ(player.length, 3);
  // The track holds cell offsets, not pattern numbers: a pattern has 64 rows of 4 cells, so
  // pattern 2 becomes 512.
  EXPECT_EQ(player.track[0], 2 * 256);
  EXPECT_EQ(player.track[2], 256);
  ASSERT_EQ(player.patterns.size(), 3u * 256);
  // Pattern 1 starts at cell 256, and row 63, voice 2 lies 63 x 4 + 2 cells further on, at 510.
  const AmigaRow& cell = player.patterns[256 + 63 * 4 + 2];
  EXPECT_EQ(cell.note, C2);
  EXPECT_EQ(cell.sample, 4);
  EXPECT_EQ(cell.effect, 5);
  EXPECT_EQ(cell.param, 0x12);

  ASSERT_EQ(player.samples.size(), 16u);
  EXPECT_FALSE(player.samples[3]) << "a zero size is an absent sample";
  const AmigaSample& looped = *player.samples[2];
  EXPECT_EQ(looped.pointer, 400);
  EXPECT_EQ(looped.length, 200);
  EXPECT_EQ(looped.volume, 20);
  EXPECT_EQ(looped.loopPtr, 410);
  EXPECT_EQ(looped.repeat, 80);
  const int end = 400 + 200 + 100;
  const AmigaSample& oneShot = *player.samples[4];
  EXPECT_EQ(oneShot.pointer, 600) << "pointers follow the data sizes";
  EXPECT_EQ(oneShot.loopPtr, end) << "loop start 0: a one-shot sample";
  EXPECT_EQ(oneShot.repeat, 2);
  // Slot 0 is a two-byte sample placed right after the data of the others, at 700. The one-shot
  // sample's loop points to the same place.
  EXPECT_EQ(player.samples[0]->pointer, end);
  EXPECT_EQ(player.samples[0]->length, 2);
  for (const int p : {0, 400, 600}) {
    // The builder writes no zero data bytes, as its values start at 10, so these four zeros come
    // from the loader. Byte 4 still holds its 38.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(player.amiga->memory[static_cast<size_t>(p + i)], 0) << p;
    EXPECT_NE(player.amiga->memory[static_cast<size_t>(p + 4)], 0) << p;
  }
}

TEST(FXLoader, ExtendedNoteWordAddsSixteenToTheSample) {
  SfxBuilder b(true);
  b.sample(17, SfxSample{.size = 100, .words = 50});
  // Bit 0x1000 of the note word adds 16 to the sample number, so sample 1 becomes 17. The code -2
  // is 0xFFFE as a word and has that bit set too; its sample also becomes 17, but the bit is not
  // taken off the note.
  b.cell(0, 0, 0, 0x1000 + C2, 1).cell(0, 1, 0, -2, 1).cell(0, 2, 0, C2, 1);
  ByteStream bytes = b.build();
  FXPlayer player;
  ASSERT_EQ(player.load(bytes), FXPlayer::SOUNDFX_20);
  EXPECT_EQ(player.patterns[0].note, C2);
  EXPECT_EQ(player.patterns[0].sample, 17);
  EXPECT_EQ(player.patterns[4].note, -2) << "a code keeps its value";
  EXPECT_EQ(player.patterns[4].sample, 17);
  EXPECT_EQ(player.patterns[8].sample, 0) << "sample 1 is absent";
}

TEST(FXLoader, BadCountsAreDeclinedOrEndTheData) {
  SfxBuilder empty = withSamples();
  empty.length(0);
  ByteStream noSong = empty.build();
  FXPlayer player;
  EXPECT_EQ(player.load(noSong), 0);

  ByteStream huge = withSamples().build();
  huge.data[0] = 0x7F;  // sample 1 claims about 2 GB
  EXPECT_EQ(player.load(huge), 0);

  FXPlayer reused;
  ByteStream good = withSamples().build();
  // The same player is loaded well first, so that the refused load has a version to clear.
  ASSERT_TRUE(reused.load(good));
  ByteStream bad = empty.build();
  EXPECT_EQ(reused.load(bad), 0);
  reused.force(FXPlayer::SOUNDFX_20);
  EXPECT_EQ(reused.version, 0) << "a declined load leaves nothing to force";

  SfxBuilder many = withSamples();
  // The order asks for pattern 200 while the builder writes one, so reading runs past the end of
  // the bytes. That throws, unlike the refusals above, which return 0.
  many.length(1).position(0, 200);
  ByteStream cut = many.build();
  EXPECT_THROW(player.load(cut), EndOfDataError);
}

// The tempo word is the period of the CIA timer, whose clock runs at 709 379 Hz on PAL and 715 909 Hz
// on NTSC: a tick lasts that many periods, a fraction of a frame included (to a tenth of a millionth).
TEST(FXPlayer, TempoWordSetsTheTickLength) {
  // A word of 122 x 120 = 14640 gives about 910.13 frames on PAL and 901.82 on NTSC. A word of 0
  // gives a tick of one frame, not of none.
  for (auto [word, ntsc, frames] : {std::tuple{122 * 120, 0, 122 * 120 * 44100 / 709379.0},
                                    std::tuple{122 * 120, 1, 122 * 120 * 44100 / 715909.0},
                                    std::tuple{37767, 0, 37767 * 44100 / 709379.0}, std::tuple{0, 0, 1.0}}) {
    SfxBuilder b = withSamples();
    b.tempo(word);
    Song song(b);
    song.player->ntsc(ntsc);
    EXPECT_NEAR(song.player->amiga->samplesTick, frames, frames * 1e-7) << word << " ntsc " << ntsc;
  }
}

TEST(FXPlayer, ASongLastsAsManyTimerPeriodsAsItsTicksTake) {
  SfxBuilder b = withSamples();
  b.tempo(37767);  // 2347.87 frames a tick
  Song song(b);
  // The constructor has already started playback, so the song is stopped and played into a fresh
  // output whose frame count begins at zero.
  song.player->stop();
  auto output = std::make_shared<OfflineOutput>();
  song.player->play(output);
  while (output->isRunning()) output->pull();
  // One position: 64 rows of 6 ticks, not 64 x 6 x 2347 frames.
  EXPECT_NEAR(static_cast<double>(output->framesRendered()), 64 * 6 * 37767 * 44100.0 / 709379, 1.0);
}

TEST(FXPlayer, NotesCodesAndVolumes) {
  SfxBuilder b = withSamples();
  b.cell(0, 0, 0, C2, 2, 5, 10)   // volume 20 + 10
      .cell(0, 1, 0, -2, 0)       // silence keeps the sample
      .cell(0, 2, 0, 0, 2, 6, 5)  // a sample alone restores a volume
      .cell(0, 3, 0, -3, 1);      // hold: nothing changes
  Song song(b);
  // Row 0 is read on this tick; each ticks(6) below then lands on the first tick of the next row.
  song.ticks(1);
  EXPECT_EQ(song.channel(0).audvol, 30);
  EXPECT_EQ(song.channel(0).audper, C2);
  EXPECT_EQ(song.channel(0).pointer, song.player->samples[2]->loopPtr) << "the loop follows the start";
  song.ticks(6);
  EXPECT_EQ(song.channel(0).audvol, 0);
  EXPECT_EQ(song.voice(0).sample, &*song.player->samples[2]);
  song.ticks(6);
  EXPECT_EQ(song.channel(0).audvol, 15);
  song.ticks(6);
  EXPECT_EQ(song.channel(0).audvol, 15);
  EXPECT_EQ(song.voice(0).sample, &*song.player->samples[2]) << "a hold names no sample";
}

TEST(FXPlayer, ArpeggioAndPitchBend) {
  SfxBuilder b = withSamples();
  b.cell(0, 0, 0, C2, 1, 1, 0x47).cell(0, 0, 1, C2, 1, 2, 0x30).cell(0, 1, 1, 0, 0, 2, 0x05);
  Song song(b);
  song.ticks(1);
  // Ticks 1 to 5: low nibble, the note, high nibble, low nibble, the note.
  EXPECT_EQ(song.periods(0, 5), (std::vector<int>{285, C2, 339, 285, C2}));
  // A second player starts from the same module, so that voice 1 is seen from its first tick. The
  // high nibble of 0x30 adds 3 to the period on the ticks after the row's first: 428, 431, 434 and
  // on to 443.
  Song bend(b);
  EXPECT_EQ(bend.periods(1, 8), (std::vector<int>{C2, 431, 434, 437, 440, 443, 443, 65535}))
      << "a bend on a row without a note starts from 0";
}

TEST(FXPlayer, StepRunsToItsTargetByVersion) {
  for (const bool extended : {false, true}) {
    SfxBuilder b = withSamples(extended);
    // In 0x23 the 2 sets the target two notes below C2, period 480, and the 3 is the step per
    // tick.
    b.cell(0, 0, 0, C2, 1, 7, 0x23).cell(0, 4, 0, 0, 0, 1, 0x30);
    Song song(b);
    std::vector<int> seen = song.periods(0, 20);
    // Tick 1 arms the step; then 3 a tick on the ticks that are not row ticks, ending at 480.
    std::vector<int> expected = {C2,  C2,  431, 434, 437, 440, 440, 443, 446, 449,
                                 452, 455, 455, 458, 461, 464, 467, 470, 470, 473};
    EXPECT_EQ(seen, expected) << extended;
    // These ticks bring 476 and 479; the next step would reach 482 and is cut to 480.
    song.ticks(4);
    EXPECT_EQ(song.channel(0).audper, 480) << extended;
    // The version decides whether the finished step moves the voice's base note. With 480 as base,
    // the arpeggio's high nibble 3 gives 404, three notes higher; otherwise row 4 stays at 480.
    EXPECT_EQ(song.voice(0).last, extended ? 480 : C2);
    // Row 4's arpeggio: 1.994 and 2.0 base it on the step's end; 1.0 still holds the finished step.
    EXPECT_EQ(song.periods(0, 6), extended ? (std::vector<int>{480, 480, 480, 404, 480, 480})
                                           : (std::vector<int>{480, 480, 480, 480, 480, 480}))
        << extended;
  }
}

TEST(FXPlayer, SlideSwingsAroundItsCentre) {
  SfxBuilder b = withSamples();
  b.cell(0, 0, 0, C2, 1, 9, 0x21);
  Song song(b);
  // The swing moves 8 a tick and turns at 444 and 412, 16 to either side of the note.
  EXPECT_EQ(song.periods(0, 6), (std::vector<int>{C2, C2, 436, 436, 436, 436})) << "re-armed every tick";
  // The rows after it (their tick 0 leaves the period): 436, 444, 436, 428, 420, 412, 420, 428.
  EXPECT_EQ(song.periods(0, 10), (std::vector<int>{436, 436, 444, 436, 428, 420, 420, 412, 420, 428}));
}

TEST(FXPlayer, HoldPausesStepsOnlyUnderVersion18) {
  for (const int version : {FXPlayer::SOUNDFX_10, FXPlayer::SOUNDFX_18}) {
    SfxBuilder b = withSamples();
    b.cell(0, 0, 0, C2, 1, 7, 0x21).cell(0, 1, 0, -3, 0);
    Song song(b);
    song.player->force(version);
    song.ticks(6);
    // Taken at the end of row 0, while the step is still under way; the next six ticks are the
    // hold row.
    const int before = song.channel(0).audper;
    song.ticks(6);
    EXPECT_EQ(song.channel(0).audper == before, version == FXPlayer::SOUNDFX_18) << version;
  }
}

TEST(FXPlayer, BreakNoteAndSongEnd) {
  SfxBuilder b = withSamples(false, 2);
  b.length(2).position(0, 0).position(1, 1).cell(0, 2, 3, -4, 0);
  Song song(b);
  // Rows 0 to 2 take 18 ticks. The break in row 2 then skips rows 3 to 63, and the song stands at
  // the start of its second position.
  song.ticks(3 * 6);
  EXPECT_EQ(song.player->trackPos, 1);
  EXPECT_EQ(song.player->patternPos, 0);
  EXPECT_EQ(song.player->amiga->complete(), 0);
  // The second pattern lasts 384 ticks. The song is not complete one tick earlier, and on the last
  // tick it completes and wraps to position 0.
  song.ticks(64 * 6 - 1);
  EXPECT_EQ(song.player->amiga->complete(), 0);
  song.ticks(1);
  EXPECT_EQ(song.player->amiga->complete(), 1);
  EXPECT_EQ(song.player->trackPos, 0);
}

TEST(FXPlayer, RendersToItsEndAlikeEveryTime) {
  SfxBuilder b = withSamples();
  b.cell(0, 0, 0, C2, 1, 9, 0x21).cell(0, 0, 1, C2, 2, 7, 0x23).cell(0, 4, 1, 0, 0, 3, 0);
  ByteStream bytes = b.build();
  FileLoader loader;
  auto player = loader.load(bytes);
  ASSERT_TRUE(player);
  EXPECT_EQ(loader.tracker(), "SoundFX 1.8");
  // Recording keeps the rendered bytes for waveform(), on which the two passes are compared.
  player->record = 1;
  std::vector<std::vector<uint8_t>> renders;
  for (int pass = 0; pass < 2; ++pass) {
    auto output = std::make_shared<OfflineOutput>();
    // The module is not loaded again between passes, so play() itself has to reset the voices and
    // the position for the renders to match.
    player->play(output);
    while (output->isRunning()) output->pull();
    // 64 rows of 6 ticks, each 122 x 120 periods of the 709 379 Hz timer.
    EXPECT_NEAR(static_cast<double>(output->framesRendered()), 64 * 6 * 122 * 120 * 44100.0 / 709379, 1.0);
    renders.push_back(player->waveform().data);
    player->stop();
  }
  EXPECT_EQ(renders[0], renders[1]);
}

}  // namespace
}  // namespace trackplay
