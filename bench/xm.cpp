// Renders the corpus XM files to memory and reports the speed as a multiple of realtime
// ("x_realtime": seconds of song rendered per second of wall time), on both mixer paths.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "trackplay/fasttracker/F2Player.h"

using namespace trackplay;

namespace {

const std::filesystem::path XM_DIR = std::filesystem::path(TRACKPLAY_CORPUS_DIR) / "xm";

// Loading is outside the measurement; each iteration plays the song from its start to its end.
void renderSong(benchmark::State& state, const std::string& path, int quality) {
  ByteStream stream;
  F2Player player(std::make_shared<Soundblaster>());
  if (!stream.readFile(path) || !player.load(stream)) {
    state.SkipWithError("not an XM module of an accepted writer");
    return;
  }
  player.quality = quality;
  long long frames = 0;
  for (auto _ : state) {
    auto output = std::make_shared<OfflineOutput>();
    player.play(output);
    while (output->isRunning()) benchmark::DoNotOptimize(output->pull().data());
    frames += output->framesRendered();
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) / OUTPUT_RATE, benchmark::Counter::kIsRate);
}

int registerCorpus() {
  if (!std::filesystem::is_directory(XM_DIR)) return 0;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(XM_DIR)) {
    if (entry.path().extension() != ".xm") continue;
    ByteStream probe;
    F2Player player(std::make_shared<Soundblaster>());
    if (!probe.readFile(entry.path().string()) || !player.load(probe)) continue;
    const std::string name = entry.path().stem().string();
    const std::string path = entry.path().string();
    benchmark::RegisterBenchmark(("xm/interpolating/" + name).c_str(), renderSong, path, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("xm/plain/" + name).c_str(), renderSong, path, 0)
        ->Unit(benchmark::kMillisecond);
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (registerCorpus() == 0) {
    std::fprintf(stderr, "no XM files in %s\n", XM_DIR.string().c_str());
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
