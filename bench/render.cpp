// Renders real modules to memory and reports speed as frames per second and as a multiple of realtime.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "trackplay/FileLoader.h"

namespace {

namespace fs = std::filesystem;
using namespace trackplay;

void renderFile(benchmark::State& state, const std::string& path) {
  ByteStream original;
  if (!original.readFile(path)) {
    state.SkipWithError("cannot read file");
    return;
  }
  long long frames = 0;
  for (auto _ : state) {
    ByteStream bytes = original;
    FileLoader loader;
    auto player = loader.load(bytes);
    if (!player) {
      state.SkipWithError("not recognised");
      return;
    }
    auto output = std::make_shared<OfflineOutput>();
    player->play(output);
    // At most ten minutes of song, for songs that never end.
    while (output->isRunning() && output->framesRendered() < 600LL * OUTPUT_RATE) output->pull();
    frames += output->framesRendered();
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["x realtime"] =
      benchmark::Counter(static_cast<double>(frames) / OUTPUT_RATE, benchmark::Counter::kIsRate);
}

// One benchmark per corpus module (MOD and XM), when the corpus is beside the project.
void registerCorpus() {
  const fs::path corpus(TRACKPLAY_CORPUS_DIR);
  for (const char* dir : {"mod", "xm"}) {
    if (!fs::is_directory(corpus / dir)) continue;
    for (const auto& entry : fs::directory_iterator(corpus / dir)) {
      const std::string path = entry.path().string();
      benchmark::RegisterBenchmark((std::string(dir) + "/" + entry.path().filename().string()).c_str(),
                                   [path](benchmark::State& s) { renderFile(s, path); })
          ->Unit(benchmark::kMillisecond);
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
