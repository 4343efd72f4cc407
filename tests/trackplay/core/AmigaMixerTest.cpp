// The Amiga voices: DMA timing, panning, gains, chip memory, filters and the PCM capture.
#include <gtest/gtest.h>

#include <cmath>

#include "trackplay/core/AmigaPlayer.h"

namespace trackplay {
namespace {

// A loaded-looking player that leaves the voices to the test.
class QuietPlayer : public AmigaPlayer {
 public:
  QuietPlayer() { version = 1; }
  using AmigaPlayer::initialize;
};

struct Fixture {
  QuietPlayer player;
  Amiga& amiga = *player.amiga;
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();

  // Chip memory holding the given bytes; the player is started so the silent area is appended.
  explicit Fixture(std::vector<int> bytes = std::vector<int>(64, 64)) {
    amiga.memory = std::move(bytes);
    player.play(output);
  }
  void start(int voice, int pointer, int length, int period, int volume = 64) {
    AmigaChannel& c = amiga.channels[static_cast<size_t>(voice)];
    c.pointer = pointer;
    c.length = length;
    c.enabled(1);
    c.period(period);
    c.volume(volume);
  }
  const AudioBlock& block() { return output->pull(); }
};

TEST(AmigaMixer, PanningFollowsTheVoiceIndex) {
  for (int voice = 0; voice < 4; ++voice) {
    for (double stereo : {1.0, 0.0}) {
      Fixture f;
      f.player.stereo(stereo);
      f.start(voice, 0, 64, 428);
      const AudioBlock& b = f.block();
      const double l = b.data()[200], r = b.data()[201];
      const bool right = (voice + 1) & 2;
      const double full = 64 * 0.0078125 * 64 * Amiga::DEFAULT_MASTER * 2;  // one voice, one side
      if (stereo == 0.0) {
        EXPECT_DOUBLE_EQ(l, full / 2) << voice;
        EXPECT_DOUBLE_EQ(r, full / 2) << voice;
      } else {
        EXPECT_DOUBLE_EQ(right ? r : l, full) << voice;
        EXPECT_EQ(right ? l : r, 0.0) << voice;
      }
    }
  }
}

// Index of the first frame at which voice 0's output is non-zero.
int firstSound(Fixture& f) {
  const AudioBlock& b = f.block();
  for (int i = 0; i < b.frames(); ++i)
    if (b.data()[2 * i] != 0) return i;
  return -1;
}

TEST(AmigaMixer, FirstFetchComesAfterTheStartDelay) {
  Fixture plain;
  plain.start(0, 0, 64, 428);
  EXPECT_EQ(firstSound(plain), 2) << "third frame";

  Fixture delayed;
  delayed.amiga.channels[0].delay = 30;
  delayed.start(0, 0, 64, 428);
  EXPECT_EQ(firstSound(delayed), 32) << "33rd frame";
}

TEST(AmigaMixer, PeriodSetsTheFetchRate) {
  // Alternating bytes, so every fetch changes the output; the third block shows the rate the timer
  // keeps over many runs. A period shorter than a frame still fetches only once per frame.
  struct Case {
    int period;
    double framesPerFetch;
  };
  for (const Case c : {Case{428, 428 / Amiga::PAL_CLOCK}, Case{113, 113 / Amiga::PAL_CLOCK}, Case{40, 1.0}}) {
    std::vector<int> ramp(40000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int>(i % 2 ? 50 : -50);
    Fixture f(ramp);
    f.amiga.clock = Amiga::PAL_CLOCK;
    f.start(0, 0, 40000, c.period);
    f.block();
    f.block();
    const AudioBlock& b = f.block();
    int changes = 0;
    for (int i = 1; i < b.frames(); ++i) changes += b.data()[2 * i] != b.data()[2 * i - 2];
    EXPECT_NEAR(changes, 8191 / c.framesPerFetch, 2) << c.period;
  }
}

TEST(AmigaMixer, SilentAreaAfterAOneShotSampleIsExactlyZero) {
  Fixture f(std::vector<int>(16, 100));
  AmigaChannel& c = f.amiga.channels[0];
  f.start(0, 0, 16, 200);
  c.pointer = f.amiga.loopPtr;
  c.length = 2;
  const AudioBlock& b = f.block();
  EXPECT_NE(b.data()[20], 0.0f);
  for (int i = 200; i < b.frames(); ++i) ASSERT_EQ(b.data()[2 * i], 0.0f) << i;
}

TEST(AmigaMixer, StoppedVoiceHoldsItsLastValueAndMuteSilences) {
  Fixture f;
  f.start(0, 0, 64, 428);
  f.block();
  f.amiga.channels[0].enabled(0);
  const float held = f.block().data()[0];
  EXPECT_NE(held, 0.0f);
  EXPECT_EQ(f.block().data()[4000], held);

  Fixture muted;
  muted.player.toggle(0);
  muted.start(0, 0, 64, 428);
  const AudioBlock& b = muted.block();
  for (int i = 0; i < b.frames(); ++i) ASSERT_EQ(b.data()[2 * i], 0.0f);
}

TEST(AmigaMixer, ReadsPastChipMemoryAreSilence) {
  Fixture f(std::vector<int>(8, 100));
  f.start(0, 0, 1 << 20, 124);  // a block far longer than the memory
  const AudioBlock& b = f.block();
  EXPECT_EQ(b.data()[2 * 8000], 0.0f);
}

TEST(AmigaMixer, StorePadsWhatTheStreamLacksWithZeros) {
  Amiga amiga;
  amiga.memory = {1, 2, 3};
  ByteStream stream(std::vector<uint8_t>(50, 0xFF));
  stream.position(10);
  const int at = amiga.store(stream, 100);
  EXPECT_EQ(at, 3);
  ASSERT_EQ(amiga.memory.size(), 103u);
  EXPECT_EQ(amiga.memory[3], -1);
  EXPECT_EQ(amiga.memory[42], -1);
  EXPECT_EQ(amiga.memory[43], 0);
  EXPECT_EQ(stream.position(), 50);

  // With a position the stream's own position is kept.
  stream.position(5);
  amiga.store(stream, 4, 0);
  EXPECT_EQ(stream.position(), 5);
}

TEST(AmigaMixer, VolumeSettings) {
  QuietPlayer player;
  player.volume(0.5);
  EXPECT_DOUBLE_EQ(player.amiga->master, 0.001953125);
  player.amiga->volume(32);
  EXPECT_DOUBLE_EQ(player.amiga->master, 0.001953125);
  player.amiga->volume(100);
  EXPECT_DOUBLE_EQ(player.amiga->master, Amiga::DEFAULT_MASTER);
  player.amiga->volume(-3);
  EXPECT_EQ(player.amiga->master, 0.0);
}

TEST(AmigaFilterStage, ModelAndLedSwitches) {
  struct Case {
    int model, forced, active;
    bool filtered;
  };
  for (const Case c : {Case{1, AmigaFilter::FORCE_OFF, 1, false}, Case{0, AmigaFilter::FORCE_OFF, 0, true},
                       Case{1, AmigaFilter::FORCE_ON, 0, true}, Case{1, AmigaFilter::AUTOMATIC, 1, true},
                       Case{1, AmigaFilter::AUTOMATIC, 0, false}}) {
    AmigaFilter filter;
    filter.forced = c.forced;
    filter.active = c.active;
    Sample step{0.5, -2.0};
    filter.process(c.model, step);
    EXPECT_EQ(step.l != 0.5, c.filtered) << c.model << " " << c.forced << " " << c.active;
    if (!c.filtered) {
      EXPECT_EQ(step.r, -1.0) << "clamped";
    }
  }
}

TEST(AmigaCapture, FullScaleMapsToThePcmLimits) {
  Fixture f({127, 127, -128, -128});
  f.player.record = 1;
  f.amiga.master = 1.0;
  f.start(0, 0, 4, 81 * 2);  // two frames per byte
  f.block();
  ByteStream& wave = f.amiga.wave;
  wave.position(4 * 2);  // frame 2: the first fetched byte
  EXPECT_EQ(wave.readShort(), 32767);
  wave.position(4 * 6);
  EXPECT_EQ(wave.readShort(), -32768);
}

}  // namespace
}  // namespace trackplay
