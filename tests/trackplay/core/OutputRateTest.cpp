// Output rates, the tempo and pitch factors and the repeat count: a song lasts as long and sounds at
// the same pitch at every rate, the Amiga filters keep their corner frequencies, and the song plays
// as many passes as asked.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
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

constexpr int RATES[] = {8000, 22050, 44100, 48000, 96000, 384000};

// Four cycles of a square wave of 32 points.
std::vector<int8_t> squareCycles() {
  std::vector<int8_t> cycles(128);
  for (size_t i = 0; i < cycles.size(); ++i) cycles[i] = i % 32 < 16 ? 100 : -100;
  return cycles;
}

// A ProTracker song: one note of a looped square cycle at period 428 on voice 0 and an end after two
// positions; when `changing`, a speed and a tempo change so that its ticks are not all alike.
ByteStream proTrackerTone(bool changing) {
  ModuleBuilder b(1);
  b.sample(1, ModSample{.words = 64, .loopStart = 0, .loopLength = 64, .data = squareCycles()});
  b.length(2).position(0, 0).position(1, 0);
  b.cell(0, 0, 0, 428, 1);
  if (changing) {
    b.cell(0, 16, 1, 0, 0, 0xF, 0x05);  // speed 5
    b.cell(0, 32, 1, 0, 0, 0xF, 0x97);  // tempo 151: ticks of 730.1 frames, cut to 730
  }
  return b.build();
}

// A FastTracker II song: one note of a looped square cycle, and when `changing` a tempo change.
ByteStream fastTrackerTone(bool changing) {
  XmModule m;
  m.orders = {0, 0};
  test::XmInstrument tone;
  tone.samples[0].length = 32;
  tone.samples[0].loopLen = 32;
  tone.samples[0].type = 1;
  tone.samples[0].points.assign(32, 0);
  for (size_t i = 0; i < 32; ++i) tone.samples[0].points[i] = i < 16 ? 100 : -100;
  m.instruments = {tone};
  std::vector<F2Row> rows(64);
  rows[0] = {C4, 1, 0, 0, 0};
  if (changing) rows[40] = {0, 0, 0, 0xF, 0x8B};  // tempo 139: ticks of 793.2 frames, cut to 793
  m.patterns = {test::rowsOf(rows)};
  return m.stream();
}

std::shared_ptr<CorePlayer> load(bool xm, int rate, bool changing = true) {
  std::shared_ptr<CorePlayer> player;
  if (xm) {
    player = std::make_shared<F2Player>();
  } else {
    player = std::make_shared<PTPlayer>();
  }
  ByteStream bytes = xm ? fastTrackerTone(changing) : proTrackerTone(changing);
  player->load(bytes);
  player->hardware->rate(rate);
  return player;
}

// Renders to the song's end (at most ten minutes at the rate) and returns the left channel.
std::vector<float> renderLeft(CorePlayer& player) {
  auto output = std::make_shared<OfflineOutput>();
  player.play(output);
  std::vector<float> left;
  const long long cap = 600LL * player.hardware->rate();
  while (output->isRunning() && static_cast<long long>(left.size()) < cap) {
    const AudioBlock& block = output->pull();
    for (int i = 0; i < block.frames(); ++i) left.push_back(block.data()[2 * i]);
  }
  return left;
}

long long framesOfSong(CorePlayer& player) { return static_cast<long long>(renderLeft(player).size()); }

// The tone's frequency: rising zero crossings over the frames from 0.2 s to 3.2 s.
double measuredFrequency(const std::vector<float>& left, int rate) {
  const size_t from = static_cast<size_t>(rate / 5);
  const size_t to = from + static_cast<size_t>(3 * rate);
  int crossings = 0;
  size_t first = 0;
  size_t last = 0;
  for (size_t i = from + 1; i < to && i < left.size(); ++i) {
    if (left[i - 1] <= 0 && left[i] > 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

struct Mixer {
  const char* name;
  bool xm;
};
constexpr Mixer MIXERS[] = {{"Amiga", false}, {"PC", true}};

TEST(OutputRate, ASongLastsAsLongAtEveryRateToWithinAFrame) {
  for (const Mixer mixer : MIXERS) {
    for (const double tempo : {1.0, 1.5}) {
      auto reference = load(mixer.xm, OUTPUT_RATE);
      reference->hardware->tempoFactor(tempo);
      const double seconds = static_cast<double>(framesOfSong(*reference)) / OUTPUT_RATE;
      for (const int rate : RATES) {
        auto player = load(mixer.xm, rate);
        player->hardware->tempoFactor(tempo);
        const double frames = static_cast<double>(framesOfSong(*player));
        // Either duration may fall short of the exact one by up to a frame of its own rate.
        const double frame = std::max(1.0, static_cast<double>(rate) / OUTPUT_RATE);
        EXPECT_NEAR(frames, seconds * rate, frame * std::max(1.0, seconds / 60))
            << mixer.name << " at " << rate << " Hz, tempo x " << tempo;
      }
    }
  }
}

TEST(OutputRate, TheTempoFactorShortensEveryTick) {
  for (const Mixer mixer : MIXERS) {
    auto own = load(mixer.xm, OUTPUT_RATE);
    auto faster = load(mixer.xm, OUTPUT_RATE);
    faster->hardware->tempoFactor(2);
    const long long frames = framesOfSong(*own);
    // Each tick is half as long, its fraction carried: the song takes half the frames, give or take one.
    EXPECT_NEAR(static_cast<double>(framesOfSong(*faster)), frames / 2.0, 1.0) << mixer.name;
  }
}

TEST(OutputRate, ATonePlaysAtTheSamePitchAtEveryRate) {
  // The Amiga plays a byte every period ticks of its 3 546 895 Hz PAL clock: period 428 over a 32-byte
  // cycle is 258.9 Hz.
  const double amigaTone = Amiga::PAL_CLOCK * OUTPUT_RATE / 428 / 32;
  for (const Mixer mixer : MIXERS) {
    auto reference = load(mixer.xm, OUTPUT_RATE);
    const double atOutputRate = measuredFrequency(renderLeft(*reference), OUTPUT_RATE);
    if (!mixer.xm) {
      EXPECT_NEAR(atOutputRate, amigaTone, amigaTone * 0.002);
    }
    for (const int rate : RATES) {
      auto player = load(mixer.xm, rate);
      EXPECT_NEAR(measuredFrequency(renderLeft(*player), rate), atOutputRate, atOutputRate * 0.002)
          << mixer.name << " at " << rate << " Hz";
    }
  }
}

TEST(OutputRate, ThePitchFactorScalesTheTone) {
  for (const Mixer mixer : MIXERS) {
    for (const int rate : {OUTPUT_RATE, 48000}) {
      auto plain = load(mixer.xm, rate);
      auto raised = load(mixer.xm, rate);
      raised->hardware->pitchFactor(1.5);
      const double base = measuredFrequency(renderLeft(*plain), rate);
      EXPECT_NEAR(measuredFrequency(renderLeft(*raised), rate), base * 1.5, base * 0.003)
          << mixer.name << " at " << rate << " Hz";
    }
  }
}

TEST(OutputRate, SettingsOutsideTheirRangesAreClamped) {
  Amiga mixer;
  EXPECT_EQ(mixer.rate(), OUTPUT_RATE);
  mixer.rate(1000);
  EXPECT_EQ(mixer.rate(), CoreMixer::MIN_RATE);
  mixer.rate(10'000'000);
  EXPECT_EQ(mixer.rate(), CoreMixer::MAX_RATE);
  mixer.tempoFactor(100);
  EXPECT_EQ(mixer.tempoFactor(), CoreMixer::MAX_FACTOR);
  mixer.tempoFactor(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(mixer.tempoFactor(), CoreMixer::MAX_FACTOR);
  mixer.pitchFactor(0);
  EXPECT_EQ(mixer.pitchFactor(), CoreMixer::MIN_FACTOR);
}

TEST(OutputRate, TheCaptureNamesItsRate) {
  auto player = load(false, 48000);
  player->record = 1;
  renderLeft(*player);
  ByteStream wav = player->waveform();
  wav.position(24);
  EXPECT_EQ(wav.readInt(), 48000u);
  EXPECT_EQ(wav.readInt(), 48000u * 4);
}

// The steady gain of the filter stage for a sine of `hz` at `rate`: the ratio of the RMS levels.
double filterGain(int model, int led, int rate, double hz) {
  AmigaFilter filter;
  filter.rate(rate);
  filter.forced = led;
  const int settle = rate / 20;
  const int measure = rate / 5;
  double in = 0;
  double out = 0;
  for (int i = 0; i < settle + measure; ++i) {
    Sample s{0.5 * std::sin(2 * std::numbers::pi * hz * i / rate), 0};
    const double x = s.l;
    filter.process(model, s);
    if (i < settle) continue;
    in += x * x;
    out += s.l * s.l;
  }
  return std::sqrt(out / in);
}

// The frequency at which the stage's gain has fallen to 1 / sqrt 2, found by bisection.
double corner(int model, int led, int rate) {
  double low = 100;
  double high = std::min(20000.0, rate / 2.0 - 1);
  for (int i = 0; i < 30; ++i) {
    const double mid = (low + high) / 2;
    (filterGain(model, led, rate, mid) > std::sqrt(0.5) ? low : high) = mid;
  }
  return low;
}

TEST(AmigaFilterRate, TheFiltersKeepTheirCornerFrequencies) {
  struct Stage {
    const char* name;
    int model;
    int led;
  };
  for (const Stage stage : {Stage{"A500", Amiga::MODEL_A500, AmigaFilter::FORCE_OFF},
                            Stage{"LED", Amiga::MODEL_A1200, AmigaFilter::FORCE_ON}}) {
    const double atOutputRate = corner(stage.model, stage.led, OUTPUT_RATE);
    // What 44.1 kHz frames make of the RC stages shifts their corners by a few percent; at higher
    // rates they come closer to the circuit's own, so the rates above differ from 44.1 kHz by up to that.
    for (const int rate : {48000, 96000, 192000, 384000}) {
      EXPECT_NEAR(corner(stage.model, stage.led, rate), atOutputRate, atOutputRate * 0.06)
          << stage.name << " at " << rate << " Hz";
    }
    EXPECT_NEAR(corner(stage.model, stage.led, 384000), corner(stage.model, stage.led, 192000),
                atOutputRate * 0.01)
        << stage.name << ": the corner settles as the rate rises";
    EXPECT_NEAR(corner(stage.model, stage.led, 22050), atOutputRate, atOutputRate * 0.2) << stage.name;
  }
}

TEST(Repeats, TheSongPlaysAsManyMorePassesAsAsked) {
  for (const Mixer mixer : MIXERS) {
    auto once = load(mixer.xm, OUTPUT_RATE, false);
    const long long pass = framesOfSong(*once);
    for (const int repeats : {1, 2}) {
      auto player = load(mixer.xm, OUTPUT_RATE, false);
      player->hardware->repeats(repeats);
      // The replayers signal the end at the end of the order list and again at the row they wrap to;
      // that is one pass.
      EXPECT_NEAR(static_cast<double>(framesOfSong(*player)), static_cast<double>(pass * (repeats + 1)), 1)
          << mixer.name << " " << repeats;
    }
    auto forever = load(mixer.xm, OUTPUT_RATE, false);
    forever->hardware->repeats(-1);
    EXPECT_GE(framesOfSong(*forever), 600LL * OUTPUT_RATE) << mixer.name << ": ten minutes and on";
  }
}

TEST(Repeats, LoopSongStillPlaysForEverAndEachPlaybackCountsAfresh) {
  auto player = load(false, OUTPUT_RATE, false);
  player->loopSong = 1;
  EXPECT_GT(framesOfSong(*player), 500LL * OUTPUT_RATE);
  player->stop();
  player->loopSong = 0;
  const long long pass = framesOfSong(*player);
  player->hardware->repeats(1);
  EXPECT_EQ(framesOfSong(*player), 2 * pass);
  EXPECT_EQ(framesOfSong(*player), 2 * pass) << "a second playback repeats as often";
}

}  // namespace
}  // namespace trackplay
