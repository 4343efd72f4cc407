#include "Render.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "OutputFile.h"
#include "Signals.h"

namespace trackplay::cli {

namespace {

// Capture is handed to the output in pieces of about this size, so memory stays small however long
// the song.
constexpr int DRAIN_BYTES = 1 << 16;
constexpr int BYTES_PER_FRAME = 4;

// In a terminal: elapsed and total time with a percentage while rendering, then a line for the file.
class Progress {
 public:
  explicit Progress(long long totalFrames) : total(totalFrames) {}
  static bool wanted() { return isatty(STDERR_FILENO); }

  void show(long long frames) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(200)) return;
    last = now;
    const int percent = total > 0 ? static_cast<int>(frames * 100 / total) : 100;
    std::fprintf(stderr, "\rrendering %s / %s (%d%%)\033[K", formatTime(msOf(frames)).c_str(),
                 formatTime(msOf(total)).c_str(), percent);
    std::fflush(stderr);
  }
  void done(const std::string& file, long long frames, long long bytes) {
    std::fprintf(stderr, "\r\033[K%s: %s, %lld bytes\n", file.c_str(), formatTime(msOf(frames)).c_str(),
                 bytes);
  }
  void clear() { std::fprintf(stderr, "\r\033[K"); }

 private:
  long long total;
  std::chrono::steady_clock::time_point last{};
};

bool writeStream(OutputFile& out, const ByteStream& bytes, long long count, std::string& error) {
  return out.write(bytes.data.data(), static_cast<size_t>(count), error);
}

}  // namespace

int renderToWav(Song& song, const Options& options, std::string& error) {
  CorePlayer& player = *song.player;
  OutputFile out;
  if (!out.open(options.output, options.files, error)) return 1;
  // A song that jumps back before its end never completes: without --seconds it stops at the limit.
  const long long cap = framesOf(options.seconds ? *options.seconds * 1000.0 : LONGEST_SONG_MS);
  // A direct output cannot be rewound to mend its header, and a terminal shows the total: both need
  // the length first. Rendering is deterministic, so a silent run tells it exactly.
  const bool showProgress = Progress::wanted();
  long long total = cap;
  if (out.isDirect() || showProgress) {
    total = runSilently(player, cap).frames;
    if (const int signal = stopSignal()) return signalStatus(signal);
  }
  const long long maxBytes = total * BYTES_PER_FRAME;
  const ByteStream header = CoreMixer::waveHeader(static_cast<uint32_t>(out.isDirect() ? maxBytes : 0));
  if (!writeStream(out, header, header.length(), error)) return 1;

  auto output = std::make_shared<OfflineOutput>();
  player.record = 1;
  player.play(output);
  ByteStream& capture = player.hardware->wave;
  Progress progress(total);
  long long pcmBytes = 0;
  const auto drain = [&]() {
    const long long bytes = std::min<long long>(capture.length(), maxBytes - pcmBytes);
    pcmBytes += bytes;
    const bool ok = bytes <= 0 || writeStream(out, capture, bytes, error);
    capture.clear();  // keeps its storage for the next blocks
    return ok;
  };
  bool ok = true;
  while (ok && output->isRunning() && output->framesRendered() < total && !stopSignal()) {
    output->pull();
    if (capture.length() >= DRAIN_BYTES) ok = drain();
    if (showProgress) progress.show(output->framesRendered());
  }
  ok = ok && drain();
  const bool endless = !options.seconds && output->isRunning() && output->framesRendered() >= cap;
  player.stop();
  if (showProgress) progress.clear();
  if (const int signal = stopSignal()) return signalStatus(signal);
  if (!ok) return 1;
  if (!out.finish(CoreMixer::waveHeader(static_cast<uint32_t>(pcmBytes)).data, error)) return 1;
  if (endless)
    std::fprintf(stderr, "trackplay: %s: the song does not end; stopped after %s (use --seconds)\n",
                 song.name.c_str(), formatTime(LONGEST_SONG_MS).c_str());
  if (showProgress) progress.done(options.output, pcmBytes / BYTES_PER_FRAME, out.size());
  return 0;
}

}  // namespace trackplay::cli
