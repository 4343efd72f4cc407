// Inflate throughput of our decoder against zlib's on the same raw DEFLATE streams: the corpus modules
// compressed the way an archiver would, and a few megabytes of text. Compare the bytes_per_second of
// each pair.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/trackplay/zip/ZlibPeer.h"
#include "trackplay/zip/Inflater.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Stream {
  // size is the length before compression; inflateZlib allocates its output from it.
  Bytes compressed;
  size_t size = 0;
};

std::vector<Stream> compress(const std::vector<Bytes>& inputs) {
  std::vector<Stream> streams;
  for (const Bytes& data : inputs) streams.push_back({trackplay::test::deflateRaw(data, {9}), data.size()});
  return streams;
}

const std::vector<Stream>& corpusStreams() {
  // Built once, on the first call, and then shared by both decoders of a pair, so they work on
  // identical streams. Without a corpus the list stays empty, which run reports as skipped.
  static const std::vector<Stream> streams = [] {
    std::vector<Bytes> modules;
    const std::filesystem::path corpus = TRACKPLAY_CORPUS_DIR;
    if (std::filesystem::is_directory(corpus)) {
      for (const auto& file : std::filesystem::recursive_directory_iterator(corpus)) {
        if (!file.is_regular_file() || file.path().filename() == "MANIFEST.tsv") continue;
        trackplay::ByteStream module;
        if (module.readFile(file.path().string())) modules.push_back(std::move(module.data));
      }
    }
    return compress(modules);
  }();
  return streams;
}

const std::vector<Stream>& textStreams() {
  static const std::vector<Stream> streams = [] {
    const char* words[] = {"pattern ", "sample ", "the ", "volume ", "loop ", "tempo ", "row\n", "note "};
    // The fixed seed and the plain modulo give the same text on every run and platform. It ends at
    // the first length of 4 MiB or more, at most 7 bytes over, as the longest word has 8.
    std::mt19937 rng(1);
    std::string text;
    while (text.size() < (4u << 20)) text += words[rng() % 8];
    return compress({Bytes(text.begin(), text.end())});
  }();
  return streams;
}

size_t inflateOurs(const Stream& stream) {
  trackplay::Inflater inflater;
  // The decoder gets its own copy of the compressed bytes, and that copy is timed too.
  inflater.input(trackplay::ByteStream(stream.compressed));
  inflater.inflate();
  return inflater.output.data.size();
}

size_t inflateZlib(const Stream& stream) {
  Bytes out(stream.size);
  z_stream z{};
  // Negative window bits tell zlib to expect raw DEFLATE with no header or checksum; 15 allows the
  // full 32 KiB window.
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(stream.compressed.data());
  z.avail_in = static_cast<uInt>(stream.compressed.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // Input and output are both complete, so one Z_FINISH call must reach Z_STREAM_END. The state is
  // released before the result is tested, so the throw does not leak it.
  const int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib inflate failed");
  return out.size();
}

void run(benchmark::State& state, size_t (*decode)(const Stream&), const std::vector<Stream>& (*streams)()) {
  // Fetched before the timed loop, which keeps reading and compressing the inputs out of the
  // measurement.
  const std::vector<Stream>& all = streams();
  if (all.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  // Adds up decompressed bytes over all iterations, so the reported rate is output produced, not
  // input consumed.
  size_t bytes = 0;
  for (auto _ : state) {
    for (const Stream& stream : all) bytes += decode(stream);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK_CAPTURE(run, corpus_ours, inflateOurs, corpusStreams)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, corpus_zlib, inflateZlib, corpusStreams)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, text_ours, inflateOurs, textStreams)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, text_zlib, inflateZlib, textStreams)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
