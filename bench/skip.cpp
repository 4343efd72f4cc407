// Skipping through whole songs against rendering them without keeping the output: one benchmark pair
// per corpus module of each folder, and the speed as a multiple of realtime, so that their ratio is
// what a seek to the end saves.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "trackplay/FileLoader.h"

namespace {

namespace fs = std::filesystem;
using namespace trackplay;

// Ten minutes at most, for songs that never end.
constexpr long long CAP_SECONDS = 600;

void run(benchmark::State& state, const std::string& path, bool skip) {
  ByteStream original;
  if (!original.readFile(path)) {
    state.SkipWithError("cannot read file");
    return;
  }
  long long frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ByteStream bytes = original;
    FileLoader loader;
    auto player = loader.load(bytes);
    if (!player) {
      state.SkipWithError("not recognised");
      return;
    }
    auto output = std::make_shared<OfflineOutput>();
    player->play(output);
    state.ResumeTiming();
    const long long cap = CAP_SECONDS * OUTPUT_RATE;
    if (skip) {
      frames += player->hardware->skip(cap);
    } else {
      while (output->isRunning() && output->framesRendered() < cap) output->pull();
      frames += output->framesRendered();
    }
  }
  state.counters["x realtime"] =
      benchmark::Counter(static_cast<double>(frames) / OUTPUT_RATE, benchmark::Counter::kIsRate);
}

void registerCorpus() {
  const fs::path corpus(TRACKPLAY_CORPUS_DIR);
  if (!fs::is_directory(corpus)) return;
  for (const auto& folder : fs::directory_iterator(corpus)) {
    if (!folder.is_directory()) continue;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      const std::string path = entry.path().string();
      const std::string name = folder.path().filename().string() + "/" + entry.path().filename().string();
      for (const bool skip : {false, true}) {
        benchmark::RegisterBenchmark((name + (skip ? " skip" : " render")).c_str(), [path, skip](
                                                                                        benchmark::State& s) {
          run(s, path, skip);
        })->Unit(benchmark::kMillisecond);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerCorpus();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
