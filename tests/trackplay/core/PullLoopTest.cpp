// The contract between players and mixers: block sizes, song end, capture, play/pause/stop.
#include <gtest/gtest.h>

#include <functional>

#include "trackplay/core/AmigaPlayer.h"
#include "trackplay/core/SBPlayer.h"

namespace trackplay {
namespace {

// A player whose ticks are scripted: each tick may set the tick length and signal the song's end.
class ScriptedPlayer : public AmigaPlayer {
 public:
  // A non-zero version is what play() takes for a loaded module; with 0 it returns 0 and nothing
  // starts.
  ScriptedPlayer() { version = 1; }
  void process() override {
    if (onTick) onTick(ticks);
    ++ticks;
  }
  void initialize() override {
    ++initializations;
    ticks = 0;
    AmigaPlayer::initialize();
  }
  using CorePlayer::initialize;

  std::function<void(int)> onTick;
  int ticks = 0;
  int initializations = 0;
};

struct Rendered {
  std::vector<int> blocks;
  int ends = 0;
};

// Pulls blocks until the output ends (or maxBlocks).
Rendered render(ScriptedPlayer& player, int maxBlocks = 20) {
  Rendered result;
  auto output = std::make_shared<OfflineOutput>();
  player.addCompleteListener([&result] { ++result.ends; });
  player.play(output);
  // isRunning() is asked before each pull, so the block on which the output ends is still
  // recorded, even when it holds 0 frames. maxBlocks bounds songs that never end.
  for (int i = 0; i < maxBlocks && output->isRunning(); ++i) result.blocks.push_back(output->pull().frames());
  return result;
}

TEST(BufferSize, IgnoresSmallValuesAndResizesOtherwise) {
  struct Case {
    int set;
    int expected;
  };
  // 2048 is the smallest size accepted here; the two below it leave the default of 8192.
  for (const Case c : {Case{1000, 8192}, Case{2047, 8192}, Case{2048, 2048}, Case{10000, 10000}}) {
    Amiga mixer;
    mixer.bufferSize(c.set);
    EXPECT_EQ(mixer.bufferSize(), c.expected) << c.set;
  }
}

TEST(BufferSize, GrownBufferRendersFullBlocks) {
  ScriptedPlayer player;
  player.hardware->bufferSize(10000);
  const Rendered r = render(player, 3);
  EXPECT_EQ(r.blocks, (std::vector<int>{10000, 10000, 10000}));
}

TEST(Tempo, SetsFramesPerTick) {
  // A tick lasts 44100 x 2.5 / tempo frames: 110250 / 125 = 882, and 110250 / 33 = 3340.9 is cut
  // to 3340.
  for (auto [tempo, frames] : {std::pair{125, 882}, std::pair{33, 3340}}) {
    ScriptedPlayer player;
    player.tempo = tempo;
    player.initialize();
    EXPECT_EQ(player.hardware->samplesTick, frames);
  }
}

TEST(Tempo, FractionalTicksCarryTheirFractionSoTheSongKeepsItsPace) {
  // 1000.25 frames a tick: ten ticks are 10002.5 frames, of which 10002 are out when the song's end
  // after tick 9 makes the second block the last. Truncated ticks would give 10000.
  ScriptedPlayer player;
  player.onTick = [&player](int tick) {
    player.hardware->samplesTick = 1000.25;
    if (tick == 9) player.hardware->complete(1);
  };
  const Rendered r = render(player);
  EXPECT_EQ(r.blocks, (std::vector<int>{8192, 1810}));
}

TEST(SongEnd, FinalTickOverhangingTheBlockIsDeliveredOnceThenTheOutputEnds) {
  ScriptedPlayer player;
  // Tick 0 lasts 7692 frames, so tick 1 starts 500 frames before the end of the first block.
  player.onTick = [&player](int tick) {
    player.hardware->samplesTick = tick == 0 ? 7692 : 882;
    if (tick == 1) player.hardware->complete(1);
  };
  const Rendered r = render(player);
  // 7692 + 882 = 8574 frames: 8192 fill the first block and the other 382 follow in a short one.
  EXPECT_EQ(r.blocks, (std::vector<int>{8192, 382}));
  EXPECT_EQ(r.ends, 1);
  EXPECT_FALSE(player.isPlaying());
}

TEST(SongEnd, FinalTickAtBlockStartGivesOneShortBlock) {
  ScriptedPlayer player;
  player.onTick = [&player](int tick) {
    // Ticks 0 to 7 take 8 x 1024 = 8192 frames, exactly one block, so the final tick opens the
    // second.
    player.hardware->samplesTick = tick < 8 ? 1024 : 882;
    if (tick == 8) player.hardware->complete(1);
  };
  const Rendered r = render(player);
  EXPECT_EQ(r.blocks, (std::vector<int>{8192, 882}));
  EXPECT_EQ(r.ends, 1);
}

TEST(SongEnd, FinalTickEndingABlockExactlyIsFollowedByAnEmptyBlock) {
  ScriptedPlayer player;
  player.onTick = [&player](int tick) {
    player.hardware->samplesTick = 4096;
    if (tick == 1) player.hardware->complete(1);
  };
  const Rendered r = render(player);
  // Two ticks of 4096 fill the block with nothing left over, so the output ends only on the next
  // pull, which brings 0 frames.
  EXPECT_EQ(r.blocks, (std::vector<int>{8192, 0}));
  EXPECT_EQ(r.ends, 1);
}

// A PC player whose last tick is longer than the mixing buffer: both mixers share the pull loop,
// but each has its own output stage, so the song end is checked on each.
class ScriptedPcPlayer : public SBPlayer {
 public:
  ScriptedPcPlayer() {
    version = 1;
    mixer->setup(2);
  }
  void process() override {
    mixer->samplesTick = ticks == 1 ? 20000 : 882;
    if (ticks == 1) mixer->complete(1);
    ++ticks;
  }
  int ticks = 0;
};

TEST(SongEnd, FinalTickLongerThanTheBufferComesInBlocksNoLargerThanIt) {
  // The final tick is spread over three blocks: 7310 frames after tick 0's 882, then 8192, then
  // 4498. Unlike the 382-frame overhang above, the last sound here is followed by an empty block.
  const std::vector<int> expected{8192, 8192, 4498, 0};  // 882 + 20000 frames in all
  {
    ScriptedPlayer player;
    player.onTick = [&player](int tick) {
      player.hardware->samplesTick = tick == 1 ? 20000 : 882;
      if (tick == 1) player.hardware->complete(1);
    };
    const Rendered r = render(player);
    EXPECT_EQ(r.blocks, expected) << "Amiga mixer";
    EXPECT_EQ(r.ends, 1);
  }
  for (int quality : {0, 1}) {
    ScriptedPcPlayer player;
    player.quality = quality;
    auto output = std::make_shared<OfflineOutput>();
    player.play(output);
    std::vector<int> blocks;
    for (int i = 0; i < 10 && output->isRunning(); ++i) blocks.push_back(output->pull().frames());
    EXPECT_EQ(blocks, expected) << "PC mixer, quality " << quality;
  }
}

TEST(SongEnd, LoopSongNeverCompletes) {
  ScriptedPlayer player;
  player.loopSong = 1;
  player.onTick = [&player](int) { player.hardware->complete(1); };
  const Rendered r = render(player, 5);
  // Every tick asks for the end, yet the flag still reads 0: with loopSong set, a completion
  // request must leave no trace.
  EXPECT_EQ(player.hardware->complete(), 0);
  EXPECT_EQ(r.blocks, (std::vector<int>(5, 8192)));
  EXPECT_EQ(r.ends, 0);
}

TEST(SongEnd, ZeroTicksPerFrameStillProducesSound) {
  ScriptedPlayer player;
  // A tick of no frames must not keep the mixer calling process() without ever filling the block.
  player.onTick = [&player](int) { player.hardware->samplesTick = 0; };
  const Rendered r = render(player, 1);
  EXPECT_EQ(r.blocks, (std::vector<int>{8192}));
}

TEST(Lifecycle, PauseResumesWhereItStoodAndStopRestarts) {
  ScriptedPlayer player;
  auto output = std::make_shared<OfflineOutput>();
  player.play(output);
  output->pull();
  const int ticks = player.ticks;
  player.pause();
  EXPECT_TRUE(player.isPaused());
  player.play(output);
  EXPECT_EQ(player.initializations, 1);
  output->pull();
  // One pull after a restart would only bring the count back to the same value; it can be greater
  // only if play() carried on from the paused position.
  EXPECT_GT(player.ticks, ticks);

  player.stop();
  player.play(output);
  EXPECT_EQ(player.initializations, 2);
  // play() initializes but runs no tick; the first one waits for a pull.
  EXPECT_EQ(player.ticks, 0);
}

TEST(Lifecycle, NothingLoadedMeansNothingPlays) {
  ScriptedPlayer player;
  player.force(3);  // the base class knows no variants
  EXPECT_EQ(player.version, 0);
  EXPECT_EQ(player.play(std::make_shared<OfflineOutput>()), 0);
  player.pause();
  player.stop();
  EXPECT_FALSE(player.isPlaying());
}

TEST(Capture, WaveHeaderAndPcmConversion) {
  ScriptedPlayer player;
  player.record = 1;
  player.hardware->bufferSize(4410);
  auto output = std::make_shared<OfflineOutput>();
  player.play(output);
  output->pull();
  ByteStream wav = player.waveform();
  wav.endian = Endian::Little;
  // 4410 frames of 4 bytes make 17640 data bytes, and the 44-byte header brings the file to 17684.
  // The RIFF size leaves out the first 8 bytes: 17676.
  ASSERT_EQ(wav.length(), 17684);
  EXPECT_EQ(wav.readString(4), "RIFF");
  EXPECT_EQ(wav.readUnsignedInt(), 17676u);
  EXPECT_EQ(wav.readString(8), "WAVEfmt ");
  // Neighbouring 16-bit fields are read as one little-endian word, the first in the low half:
  // format 1 with 2 channels, and at the end 4 bytes per frame with 16 bits per sample. 176400 is
  // 44100 x 4 bytes a second.
  for (uint32_t v : {16u, 1u | 2u << 16, 44100u, 176400u, 4u | 16u << 16})
    EXPECT_EQ(wav.readUnsignedInt(), v);
  EXPECT_EQ(wav.readString(4), "data");
  EXPECT_EQ(wav.readUnsignedInt(), 17640u);
  EXPECT_EQ(player.waveform().length(), 17684) << "taking the waveform keeps the capture";
}

}  // namespace
}  // namespace trackplay
