// Load + detect time per corpus file: what a player pays before the first note.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "trackplay/FileLoader.h"

namespace {

namespace fs = std::filesystem;
using namespace trackplay;

void detect(benchmark::State& state, const std::string& path) {
  ByteStream original;
  if (!original.readFile(path)) {
    state.SkipWithError("cannot read file");
    return;
  }
  for (auto _ : state) {
    // load takes the stream by non-const reference, so each iteration starts from a fresh copy and
    // a fresh loader. The copy is part of the measured time.
    ByteStream bytes = original;
    FileLoader loader;
    try {
      benchmark::DoNotOptimize(loader.load(bytes));
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path corpus(TRACKPLAY_CORPUS_DIR);
  if (fs::is_directory(corpus)) {
    for (const auto& dir : fs::directory_iterator(corpus)) {
      // Only files one level down are registered, named like "mod/song.mod"; files lying directly
      // in the corpus folder are passed over.
      if (!dir.is_directory()) continue;
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string path = entry.path().string();
        const std::string name = dir.path().filename().string() + "/" + entry.path().filename().string();
        // path is captured by value because the benchmark runs after these loops have ended and
        // their strings are gone.
        benchmark::RegisterBenchmark(name.c_str(), [path](benchmark::State& s) {
          detect(s, path);
        })->Unit(benchmark::kMicrosecond);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
