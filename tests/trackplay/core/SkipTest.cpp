// Skipping: the frames read after skip(k) are the frames a render from the start gives from k on, on
// both mixers and both paths of the PC mixer, whatever k is.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ModuleBuilder.h"
#include "trackplay/core/AudioOutput.h"
#include "trackplay/fasttracker/F2Player.h"
#include "trackplay/fasttracker/XmBuilder.h"
#include "trackplay/trackers/PTPlayer.h"

namespace trackplay {
namespace {

using test::C4;
using test::XmModule;
using testing::ModSample;
using testing::ModuleBuilder;

constexpr int TICK = 882;  // frames of a tick at tempo 125, 44 100 Hz

// A ProTracker song of two patterns that keeps every voice busy: looped and one-shot samples, slides,
// vibrato, arpeggio, retriggers (which delay the DMA), a very high note, the LED filter switched by the
// song, a tempo change, and a jump back to its start at the end.
ByteStream proTrackerSong() {
  ModuleBuilder b(2);
  b.sample(1, ModSample{.words = 600, .loopStart = 100, .loopLength = 300});
  b.sample(2, ModSample{.words = 900});
  b.sample(3, ModSample{.words = 40, .volume = 40, .loopStart = 0, .loopLength = 40});
  b.length(2).position(0, 0).position(1, 1);
  for (int row = 0; row < 64; row += 4) {
    b.cell(0, row, 0, row % 8 ? 428 : 214, 1, 0x4, 0x47);
    b.cell(0, row + 1, 1, 320, 2, 0xA, 0x02);
    b.cell(0, row + 2, 2, 113, 3, 0xE, 0x93);
    b.cell(0, row + 3, 3, 170, 1, 0x0, 0x37);
    b.cell(1, row, 0, 254, 3, 0x3, 0x08);
    b.cell(1, row + 1, 1, 508, 1, 0xE, 0x0 + (row / 4) % 2);
    b.cell(1, row + 2, 2, 226, 2, 0x1, 0x03);
    b.cell(1, row + 3, 3, 640, 3, 0xC, 0x20);
  }
  b.cell(0, 32, 3, 0, 0, 0xF, 0x8A);  // tempo 138: ticks of 798.9 frames, cut to 798
  b.cell(1, 63, 0, 0, 0, 0xB, 0x00);
  return b.build();
}

// A FastTracker II song on four channels: forward, ping-pong and one-shot samples (one 16-bit),
// volume and panning envelopes (ramps on every tick), retriggers (crossfades), portamento, vibrato,
// panning and volume slides, and a jump back to its start.
ByteStream fastTrackerSong() {
  XmModule m;
  m.channels = 4;
  m.orders = {0, 1};
  test::XmInstrument looped;
  looped.samples[0].length = 2000;
  looped.samples[0].loopStart = 300;
  looped.samples[0].loopLen = 1200;
  looped.samples[0].type = 1;
  looped.volPoints = {{0, 64}, {8, 20}, {30, 50}};
  looped.volFlags = F2Player::ENVELOPE_ON;
  looped.panPoints = {{0, 0}, {20, 64}};
  looped.panFlags = F2Player::ENVELOPE_ON;
  test::XmInstrument pingPong;
  pingPong.samples[0].length = 3000;
  pingPong.samples[0].loopStart = 1000;
  pingPong.samples[0].loopLen = 800;
  pingPong.samples[0].type = 2 + 16;
  test::XmInstrument oneShot;
  oneShot.samples[0].length = 700;
  test::XmInstrument tiny;
  tiny.samples[0].length = 16;
  tiny.samples[0].loopLen = 16;
  tiny.samples[0].type = 1;
  m.instruments = {looped, pingPong, oneShot, tiny};
  std::vector<F2Row> first(64 * 4);
  std::vector<F2Row> second(64 * 4);
  for (int row = 0; row < 64; row += 4) {
    first[static_cast<size_t>(row * 4 + 0)] = {C4 + row % 12, 1, 0, 0x4, 0x46};
    first[static_cast<size_t>((row + 1) * 4 + 1)] = {C4 - 12, 2, 0, 0xA, 0x03};
    first[static_cast<size_t>((row + 2) * 4 + 2)] = {C4 + 7, 3, 0, 0xE, 0x92};
    first[static_cast<size_t>((row + 3) * 4 + 3)] = {C4 + 24, 4, 0, 0x8, row * 4};
    second[static_cast<size_t>(row * 4 + 0)] = {C4 + 3, 1, 0, 0x3, 0x10};
    second[static_cast<size_t>((row + 1) * 4 + 1)] = {C4 + 12, 2, 0, 0x19, 0x0};
    second[static_cast<size_t>((row + 2) * 4 + 2)] = {97, 0, 0, 0x0, 0x0};
    second[static_cast<size_t>((row + 3) * 4 + 3)] = {C4 + 36, 4, 0x50, 0x2, 0x08};
  }
  first[static_cast<size_t>(32 * 4 + 1)].effect = 0xF;
  first[static_cast<size_t>(32 * 4 + 1)].param = 0x87;  // tempo 135: ticks of 816.7 frames, cut to 816
  second[static_cast<size_t>(63 * 4 + 0)] = {0, 0, 0, 0xB, 0x00};
  m.patterns = {test::rowsOf(first), test::rowsOf(second)};
  return m.stream();
}

struct Playback {
  std::string name;
  bool xm;
  int quality;  // the PC mixer's path
  int model;    // the Amiga's
  int filter;   // the Amiga's LED filter
  int rate;

  std::shared_ptr<CorePlayer> load() const {
    std::shared_ptr<CorePlayer> player;
    if (xm) {
      player = std::make_shared<F2Player>();
    } else {
      auto pt = std::make_shared<PTPlayer>();
      pt->amiga->model = model;
      pt->amiga->filter.forced = filter;
      player = pt;
    }
    ByteStream bytes = xm ? fastTrackerSong() : proTrackerSong();
    player->load(bytes);
    player->quality = quality;
    player->hardware->rate(rate);
    player->hardware->repeats(1);  // two passes: a skip may cross the song's loop
    return player;
  }
};

std::vector<float> pullAll(OfflineOutput& output) {
  std::vector<float> frames;
  while (output.isRunning()) {
    const AudioBlock& block = output.pull();
    frames.insert(frames.end(), block.data(), block.data() + 2 * block.frames());
  }
  return frames;
}

class Skip : public ::testing::TestWithParam<Playback> {};

TEST_P(Skip, FramesAfterASkipAreThoseOfARenderFromTheStart) {
  const Playback setup = GetParam();
  auto reference = setup.load();
  auto output = std::make_shared<OfflineOutput>();
  reference->play(output);
  const std::vector<float> whole = pullAll(*output);
  const long long total = static_cast<long long>(whole.size() / 2);
  ASSERT_GT(total, 0);
  const long long tick = static_cast<long long>(TICK) * setup.rate / OUTPUT_RATE;
  const long long pass = total / 2;

  struct Target {
    const char* what;
    long long frame;
  };
  const Target targets[] = {
      {"inside the first tick", 300},
      {"at a tick boundary", tick * 40},
      {"inside a tick, a block's length on", tick * 9 + 8192 + 17},
      {"across the song's loop", pass + tick * 30 + 123},
      {"within the final tick", total - 100},
      {"at the end", total},
      {"past the end", total + 5000},
  };
  for (const Target& target : targets) {
    SCOPED_TRACE(target.what);
    auto player = setup.load();
    auto rest = std::make_shared<OfflineOutput>();
    player->play(rest);
    const long long skipped = player->hardware->skip(target.frame);
    EXPECT_EQ(skipped, std::min(target.frame, total));
    EXPECT_EQ(player->hardware->framePosition(), skipped);
    const std::vector<float> after = pullAll(*rest);
    ASSERT_EQ(static_cast<long long>(after.size()) / 2, total - skipped);
    double largest = 0;
    long long where = -1;
    for (size_t i = 0; i < after.size(); ++i) {
      const double difference = std::fabs(after[i] - whole[static_cast<size_t>(2 * skipped) + i]);
      if (difference > largest) {
        largest = difference;
        where = static_cast<long long>(i / 2);
      }
    }
    EXPECT_LT(largest, 1e-6) << "frame " << skipped + where;
  }
}

TEST_P(Skip, SkipsInStepsLandWhereOneSkipDoes) {
  const Playback setup = GetParam();
  auto once = setup.load();
  auto steps = setup.load();
  auto a = std::make_shared<OfflineOutput>();
  auto b = std::make_shared<OfflineOutput>();
  once->play(a);
  steps->play(b);
  once->hardware->skip(100000);
  for (long long done = 0; done < 100000;) done += steps->hardware->skip(std::min(1237LL, 100000 - done));
  const AudioBlock& x = a->pull();
  const std::vector<float> first(x.data(), x.data() + 2 * x.frames());
  const AudioBlock& y = b->pull();
  ASSERT_EQ(y.frames(), x.frames());
  for (int i = 0; i < 2 * x.frames(); ++i) ASSERT_NEAR(y.data()[i], first[static_cast<size_t>(i)], 1e-6) << i;
}

TEST_P(Skip, TheTickObserverSeesEveryTickAtTheSameFrameRenderedOrSkipped) {
  const Playback setup = GetParam();
  const auto ticksOf = [&setup](long long skipFirst) {
    auto player = setup.load();
    std::vector<long long> starts;
    player->hardware->onTick([&starts](long long frame) { starts.push_back(frame); });
    auto output = std::make_shared<OfflineOutput>();
    player->play(output);
    player->hardware->skip(skipFirst);
    pullAll(*output);
    return starts;
  };
  const std::vector<long long> rendered = ticksOf(0);
  ASSERT_GT(rendered.size(), 100u);
  EXPECT_EQ(ticksOf(123457), rendered);
}

TEST(SkipState, ANotStartedOrStoppedPlayerSkipsNothingAndAPausedOneGoesOn) {
  const Playback setup{"Amiga", false, 0, Amiga::MODEL_A1200, AmigaFilter::FORCE_OFF, 44100};
  auto player = setup.load();
  EXPECT_EQ(player->hardware->skip(1000), 0);
  auto output = std::make_shared<OfflineOutput>();
  player->play(output);
  output->pull();
  player->pause();
  EXPECT_EQ(player->hardware->skip(1000), 1000);
  player->stop();
  EXPECT_EQ(player->hardware->skip(1000), 0);
}

const Playback SETUPS[] = {
    {"Amiga", false, 0, Amiga::MODEL_A1200, AmigaFilter::FORCE_OFF, 44100},
    {"AmigaA500LedByTheSong", false, 0, Amiga::MODEL_A500, AmigaFilter::AUTOMATIC, 44100},
    {"AmigaLedOnAt96k", false, 0, Amiga::MODEL_A1200, AmigaFilter::FORCE_ON, 96000},
    {"AmigaAt22k", false, 0, Amiga::MODEL_A500, AmigaFilter::FORCE_OFF, 22050},
    {"PcFast", true, 0, 0, 0, 44100},
    {"PcAccurate", true, 1, 0, 0, 44100},
    {"PcAccurateAt48k", true, 1, 0, 0, 48000},
    {"PcFastAt8k", true, 0, 0, 0, 8000},
};

INSTANTIATE_TEST_SUITE_P(Mixers, Skip, ::testing::ValuesIn(SETUPS),
                         [](const ::testing::TestParamInfo<Playback>& info) { return info.param.name; });

}  // namespace
}  // namespace trackplay
