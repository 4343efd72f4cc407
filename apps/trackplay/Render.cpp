#include "Render.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "OutputFile.h"
#include "Signals.h"
#include "WavHeader.h"

namespace trackplay::cli {

namespace {

// Frames are read and written in pieces of this many, so memory stays small however long the song.
constexpr int PIECE_FRAMES = 16384;

// In a terminal: elapsed and total time with a percentage while rendering, then a line for the file.
class Progress {
 public:
  Progress(long long totalFrames, int rate) : total(totalFrames), rate(rate) {}
  static bool wanted() { return isatty(STDERR_FILENO); }

  void show(long long frames) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(200)) return;
    last = now;
    const int percent = total > 0 ? static_cast<int>(frames * 100 / total) : 100;
    std::fprintf(stderr, "\rrendering %s / %s (%d%%)\033[K", time(frames).c_str(), time(total).c_str(),
                 percent);
    std::fflush(stderr);
  }
  void done(const std::string& file, long long frames, long long bytes) {
    std::fprintf(stderr, "\r\033[K%s: %s, %lld bytes\n", file.c_str(), time(frames).c_str(), bytes);
  }
  void clear() { std::fprintf(stderr, "\r\033[K"); }

 private:
  std::string time(long long frames) const { return formatTime(static_cast<double>(frames) * 1000.0 / rate); }

  long long total;
  int rate;
  std::chrono::steady_clock::time_point last{};
};

// The frames a WAV file can hold: its sizes are 32-bit.
long long mostWavFrames(bool floats) {
  const auto header = static_cast<long long>(wavHeader(0, 1, floats).size());
  return (std::numeric_limits<uint32_t>::max() - header) / wavFrameBytes(floats);
}

// Reads up to frames frames of the song as the file stores them; returns the frames read.
size_t readPiece(Module& module, bool floats, size_t frames, std::vector<uint8_t>& piece) {
  if (floats) return module.read(reinterpret_cast<float*>(piece.data()), frames);
  return module.read(reinterpret_cast<int16_t*>(piece.data()), frames);
}

}  // namespace

int renderToWav(Song& song, const Options& options, std::string& error) {
  Module& module = song.module;
  const int rate = module.rateHz();
  const bool floats = options.floats;
  OutputFile out;
  if (!out.open(options.output, options.files, error)) return 1;
  // A song that jumps back before its end never completes: without --seconds it stops at the limit.
  const double capSeconds = options.seconds ? *options.seconds : LONGEST_SONG_MS / 1000.0;
  const PlayLength length = playLength(module, capSeconds);
  if (const int signal = stopSignal()) return signalStatus(signal);
  const long long total = std::llround(length.seconds * rate);
  if (total > mostWavFrames(floats)) {
    error = "a WAV file holds at most " + formatTime(mostWavFrames(floats) * 1000.0 / rate) + " at " +
            std::to_string(rate) + " Hz";
    return 1;
  }
  // A direct output cannot be rewound to mend its header: it is written with the length at once.
  const std::vector<uint8_t> header =
      wavHeader(static_cast<uint32_t>(out.isDirect() ? total : 0), rate, floats);
  if (!out.write(header.data(), header.size(), error)) return 1;

  const bool showProgress = Progress::wanted();
  Progress progress(total, rate);
  std::vector<uint8_t> piece(static_cast<size_t>(PIECE_FRAMES) * static_cast<size_t>(wavFrameBytes(floats)));
  long long frames = 0;
  bool ok = true;
  while (ok && frames < total && !stopSignal()) {
    const auto wanted = static_cast<size_t>(std::min<long long>(PIECE_FRAMES, total - frames));
    const size_t got = readPiece(module, floats, wanted, piece);
    if (got == 0) break;
    ok = out.write(piece.data(), got * static_cast<size_t>(wavFrameBytes(floats)), error);
    frames += static_cast<long long>(got);
    if (showProgress) progress.show(frames);
  }
  if (showProgress) progress.clear();
  if (const int signal = stopSignal()) return signalStatus(signal);
  if (!ok) return 1;
  if (!out.finish(wavHeader(static_cast<uint32_t>(frames), rate, floats), error)) return 1;
  if (!options.seconds && !length.ended)
    std::fprintf(stderr, "trackplay: %s: the song does not end; stopped after %s (use --seconds)\n",
                 song.name.c_str(), formatTime(LONGEST_SONG_MS).c_str());
  if (showProgress) progress.done(options.output, frames, out.size());
  return 0;
}

}  // namespace trackplay::cli
