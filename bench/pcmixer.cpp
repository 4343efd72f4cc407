// Mixing cost of the PC mixer: looped 16-bit voices on the holding (fast) and the interpolating
// (accurate) path. "realtime" is seconds of 44.1 kHz stereo rendered per second of CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "trackplay/core/SBPlayer.h"

namespace {

using namespace trackplay;

constexpr int POINTS = 30000;

// A 16-bit sine sweep, delta-coded as the modules store it, looped over its second half; every other
// sample loops ping-pong.
SBSample loopedSample(int n) {
  ByteStream stream({}, Endian::Little);
  int previous = 0;
  for (int i = 0; i < POINTS; ++i) {
    const int value = static_cast<int>(20000 * std::sin(i * (0.01 + 0.002 * n) + 0.0000005 * i * i));
    stream.writeShort(value - previous);
    previous = value;
  }
  stream.position(0);
  SBSample sample;
  sample.bits = 16;
  sample.length = POINTS;
  sample.loopMode = n % 2 ? SBSample::LOOP_PING_PONG : SBSample::LOOP_FORWARD;
  sample.loopStart = POINTS / 2;
  sample.loopLen = POINTS / 2;
  sample.store(stream);
  return sample;
}

// Plays the voices as programmed once; a new tick changes nothing.
class SteadyPlayer : public SBPlayer {
 public:
  SteadyPlayer() { version = 1; }
};

void mixVoices(benchmark::State& state, bool accurate) {
  const int voices = static_cast<int>(state.range(0));
  SteadyPlayer player;
  Soundblaster& mixer = *player.mixer;
  mixer.setup(voices);
  mixer.initialize();
  mixer.samplesTick = 882;

  std::vector<SBSample> samples;
  samples.reserve(static_cast<size_t>(voices));
  for (int n = 0; n < voices; ++n) samples.push_back(loopedSample(n));
  for (int n = 0; n < voices; ++n) {
    SBUpdate u;
    u.trigger = true;
    u.sample = &samples[static_cast<size_t>(n)];
    u.updateVolume = true;
    u.gain = 0.5 / voices;
    u.updatePanning = true;
    u.panning = (n * 37) % 256;
    u.lpan = std::sqrt((256 - u.panning) / 256.0);
    u.rpan = std::sqrt(u.panning / 256.0);
    u.updatePitch = true;
    u.step = 0.37 + 0.093 * n;  // a spread of pitches, some above one point per frame
    if (accurate) {
      mixer.updateAccurate(mixer.channels[static_cast<size_t>(n)], u);
    } else {
      mixer.updateFast(mixer.channels[static_cast<size_t>(n)], u);
    }
  }

  AudioBlock block;
  block.reserveFrames(mixer.bufferSize());
  long long frames = 0;
  for (auto _ : state) {
    block.clear();
    if (accurate) {
      mixer.accurate(block);
    } else {
      mixer.fast(block);
    }
    benchmark::DoNotOptimize(block.data());
    frames += block.frames();
  }
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(frames) / OUTPUT_RATE, benchmark::Counter::kIsRate);
}

void BM_Fast(benchmark::State& state) { mixVoices(state, false); }
void BM_Accurate(benchmark::State& state) { mixVoices(state, true); }

BENCHMARK(BM_Fast)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Accurate)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
