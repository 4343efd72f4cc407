// His Master's NoiseTracker: Mupp banks in pattern slots, wave sequences, finetune and megarpeggio.
#include <gtest/gtest.h>

#include "ModuleBuilder.h"
#include "trackplay/trackers/HMPlayer.h"

namespace trackplay {
namespace {

using testing::ModSample;
using testing::ModuleBuilder;

constexpr int C2 = 428, C1 = 856;

// The name field of a Mupp header: bank slot, wave restart index, last wave index.
std::string mupp(int slot, int restart, int waveLen) {
  // The three numbers go in as raw bytes, zeros included, which std::string keeps: mupp(3, 0, 0)
  // is seven characters long.
  std::string name = "Mupp";
  name += static_cast<char>(slot);
  name += static_cast<char>(restart);
  name += static_cast<char>(waveLen);
  return name;
}

// A bank in pattern slot `slot`: waveforms, then wave table entries 0, 1, 2, ... and volumes 10, 20, ...
void bank(ModuleBuilder& b, int slot) {
  for (int i = 0; i < 16; ++i) {
    // One word packs four consecutive table bytes, highest byte first. With i = 1, k is 4, and the
    // two words hold entries 4, 5, 6, 7 and volumes 50, 60, 70, 80.
    const uint32_t k = static_cast<uint32_t>(i * 4);
    b.word(slot, 224 + i, k << 24 | (k + 1) << 16 | (k + 2) << 8 | (k + 3));
    b.word(slot, 240 + i, (k + 1) * 10 << 24 | (k + 2) * 10 << 16 | (k + 3) * 10 << 8 | (k + 4) * 10);
  }
}

struct Song {
  std::shared_ptr<HMPlayer> player = std::make_shared<HMPlayer>();
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();

  explicit Song(const ModuleBuilder& module) {
    ByteStream bytes = module.build();
    // A constructor cannot use gtest's ASSERT macros, so a failed load is reported here without
    // ending the test.
    EXPECT_EQ(player->load(bytes), 1);
    player->play(output);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) player->process();
  }
  AmigaChannel& channel(int v) { return player->amiga->channels[static_cast<size_t>(v)]; }
};

TEST(HMLoader, TakesBothTagsOfTheTracker) {
  for (auto [tag, accepted] : {std::pair{"FEST", true}, std::pair{"M&K!", true}, std::pair{"M.K.", false}}) {
    ModuleBuilder b(1, tag);
    b.sample(1, ModSample{.words = 100});
    ByteStream bytes = b.build();
    HMPlayer player;
    EXPECT_EQ(player.load(bytes) != 0, accepted) << tag;
  }
}

TEST(HMLoader, MuppBankSlotIsSkippedAndTheOrderRenumbered) {
  ModuleBuilder b(6, "FEST");
  b.sample(1, ModSample{.volume = 64, .name = mupp(3, 0, 0)});
  b.sample(2, ModSample{.words = 50, .volume = 30});
  bank(b, 3);
  b.length(4).position(0, 0).position(1, 2).position(2, 4).position(3, 5);
  b.cell(4, 0, 0, C2, 2).cell(5, 0, 1, C1, 2);
  ByteStream bytes = b.build();
  HMPlayer player;
  ASSERT_EQ(player.load(bytes), 1);
  // Order entries are cell offsets, 64 rows by 4 channels or 256 to a pattern. Slot 2 lies before
  // the bank and keeps its number; slots 4 and 5 move down to 3 and 4.
  EXPECT_EQ(player.track[1], 2 * 256);
  EXPECT_EQ(player.track[2], 3 * 256);
  EXPECT_EQ(player.track[3], 4 * 256);
  EXPECT_EQ(player.patterns.size(), 5u * 256);
  EXPECT_EQ(player.patterns[3 * 256].note, C2) << "file slot 4 is pattern 3";
  EXPECT_EQ(player.patterns[4 * 256 + 1].note, C1);
  const HMSample& wave = *player.samples[1];
  const HMSample& plain = *player.samples[2];
  EXPECT_EQ(wave.pointer, 0);
  EXPECT_EQ(plain.pointer, HMPlayer::MUPP_BANK) << "ordinary samples follow the banks";
}

TEST(HMPlayer, MuppSampleStepsThroughItsWaveTableOncePerTick) {
  ModuleBuilder b(2, "FEST");
  b.sample(1, ModSample{.volume = 64, .name = mupp(1, 1, 3)});
  bank(b, 1);
  b.cell(0, 0, 0, C2, 1);
  Song song(b);
  const HMSample& wave = *song.player->samples[1];
  // Restart index 1 and last index 3 give 0, 1, 2, 3 and then 1, 2, 3 again. Tick 6 begins the
  // empty row 1, and the sequence has to run on across it.
  const int offsets[] = {0, 1, 2, 3, 1, 2, 3, 1};
  for (int t = 0; t < 8; ++t) {
    song.ticks(1);
    const int entry = offsets[t];
    // A waveform is 32 bytes long, so entry 3 lies 96 bytes in.
    EXPECT_EQ(wave.loopPtr - wave.pointer, entry * 32) << "tick " << t;
    EXPECT_EQ(song.channel(0).audvol, (entry + 1) * 10) << "tick " << t;
  }
}

TEST(HMPlayer, FinetuneVolumeAndTickLength) {
  ModuleBuilder b(1, "FEST");
  b.sample(1, ModSample{.words = 100, .finetune = 0xF8, .volume = 40});
  b.cell(0, 0, 0, C2, 1, 12, 80);
  Song song(b);
  song.ticks(1);
  // 0xF8 is -8 as a signed byte, and 428 * -8 is -3424. The shift rounds down to -14; a division
  // would give -13 and a period of 415.
  EXPECT_EQ(song.channel(0).audper, 414) << "428 + (-3424 >> 8)";
  EXPECT_EQ(song.channel(0).audvol, 64) << "set volume caps at 64";
  EXPECT_EQ(song.player->amiga->samplesTick, 882);
  // 882 frames are a fiftieth of a second at 44100 Hz. A tick that followed NTSC's 60 Hz would be
  // 735 frames in the second playback.
  song.player->stop();
  song.player->ntsc(1);
  song.player->play(song.output);
  EXPECT_EQ(song.player->amiga->samplesTick, 882) << "the tick does not follow the clock";
}

TEST(HMPlayer, EffectsAlsoRunOnTheFirstTickOfARowWithoutNote) {
  ModuleBuilder b(1, "FEST");
  b.sample(1, ModSample{.words = 100});
  b.cell(0, 0, 0, C2, 1).cell(0, 1, 0, 0, 0, 1, 2);
  Song song(b);
  // Six ticks finish row 0 and the seventh is tick 0 of row 1, so one slide by 2 must already
  // show.
  song.ticks(7);
  EXPECT_EQ(song.channel(0).audper, C2 - 2);
}

TEST(HMPlayer, MegarpeggioPlaysItsSequenceFromTheTickAfterTheNote) {
  ModuleBuilder b(1, "FEST");
  b.sample(1, ModSample{.words = 100});
  b.cell(0, 0, 0, C1, 1, 7, 0x01);
  Song song(b);
  song.ticks(1);
  // These are the row's five remaining ticks: the note itself, then 4, 7, 12 and 16 semitones
  // above it.
  for (const int period : {856, 678, 570, 428, 339}) {
    song.ticks(1);
    EXPECT_EQ(song.channel(0).audper, period);
  }
}

TEST(HMPlayer, JumpAndBreakOnOneRowDoNotCancel) {
  ModuleBuilder b(1, "FEST");
  b.sample(1, ModSample{.words = 100});
  // B02 and D00 together must lead to row 0 of position 2. A flag toggled by both would end up
  // clear and let play go on to row 1.
  b.length(4).cell(0, 0, 0, C2, 1, 11, 2).cell(0, 0, 1, 0, 0, 13, 0);
  Song song(b);
  song.ticks(6);
  EXPECT_EQ(song.player->trackPos, 2);
  EXPECT_EQ(song.player->patternPos, 0);
}

}  // namespace
}  // namespace trackplay
