#include "Render.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/audio/SdlAudioOutput.h"
#include "trackplay/core/AmigaPlayer.h"

namespace trackplay::cli {

std::string formatTime(double ms) {
  const auto total = static_cast<long long>(ms);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", total / 60000, total / 1000 % 60, total % 1000);
  return text;
}

void applySettings(CorePlayer& player, const Options& o) {
  if (o.force) player.force(*o.force);
  player.loopSong = o.loop ? 1 : 0;
  if (o.subsong) player.playSong = *o.subsong;
  if (o.quality) player.quality = *o.quality;
  if (o.ntsc) player.ntsc(1);
  if (o.stereo) player.stereo(*o.stereo);
  if (o.volume) player.volume(*o.volume);
  for (int voice : o.mutes) player.toggle(voice);
  if (o.buffer) player.hardware->bufferSize(*o.buffer);
  if (auto* amiga = dynamic_cast<Amiga*>(player.hardware.get())) {
    if (o.model) amiga->model = *o.model;
    if (o.filter) amiga->filter.forced = *o.filter;
  }
}

std::optional<double> songDuration(CorePlayer& player, double limitMs) {
  const int loop = player.loopSong;
  const int record = player.record;
  player.loopSong = 0;
  player.record = 0;
  auto output = std::make_shared<OfflineOutput>();
  player.play(output);
  const auto limit = static_cast<long long>(limitMs * OUTPUT_RATE / 1000.0);
  while (output->isRunning() && output->framesRendered() <= limit) output->pull();
  const bool ended = !output->isRunning();
  const long long frames = output->framesRendered();
  player.stop();
  player.loopSong = loop;
  player.record = record;
  if (!ended) return std::nullopt;
  return static_cast<double>(frames) * 1000.0 / OUTPUT_RATE;
}

namespace {

class Progress {
 public:
  Progress() : enabled(isatty(STDERR_FILENO)) {}
  void show(long long frames) {
    if (!enabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(200)) return;
    last = now;
    std::fprintf(stderr, "\rrendering %s", formatTime(frames * 1000.0 / OUTPUT_RATE).c_str());
    std::fflush(stderr);
  }
  void done() {
    if (enabled) std::fprintf(stderr, "\r\033[K");
  }

 private:
  bool enabled;
  std::chrono::steady_clock::time_point last{};
};

// Drains the player's capture into a file as it grows, so that memory stays small however long the
// song; the header is written last, when the length is known.
class WaveWriter {
 public:
  explicit WaveWriter(const std::string& path) : out(path, std::ios::binary | std::ios::trunc) {
    const ByteStream header = CoreMixer::waveHeader(0);
    out.write(reinterpret_cast<const char*>(header.data.data()), header.length());
  }
  // Writes what the capture holds, up to maxBytes in all, and empties it.
  void drain(ByteStream& capture, long long maxBytes) {
    const long long bytes = std::min<long long>(capture.length(), maxBytes - written);
    if (bytes > 0) {
      out.write(reinterpret_cast<const char*>(capture.data.data()), bytes);
      written += bytes;
    }
    capture.clear();  // keeps its storage for the next blocks
  }
  bool isOpen() const { return out.is_open() && out.good(); }
  bool finish() {
    const ByteStream header = CoreMixer::waveHeader(static_cast<uint32_t>(written));
    out.seekp(0);
    out.write(reinterpret_cast<const char*>(header.data.data()), header.length());
    out.close();
    return static_cast<bool>(out);
  }

 private:
  std::ofstream out;
  long long written = 0;
};

}  // namespace

bool renderToWav(CorePlayer& player, const Options& options, std::string& error) {
  // Written beside the target and renamed, so a failed write never leaves a partial file behind.
  const std::string partial = options.output + ".part";
  WaveWriter writer(partial);
  if (!writer.isOpen()) {
    error = "cannot write the file";
    return false;
  }
  auto output = std::make_shared<OfflineOutput>();
  player.record = 1;
  player.play(output);
  // A song that jumps back before its end never completes: without --seconds it stops at the limit.
  const bool capped = options.seconds.has_value();
  const long long cap =
      static_cast<long long>((capped ? *options.seconds : LONGEST_SONG_MS / 1000.0) * OUTPUT_RATE);
  const long long maxBytes = cap * 4;
  ByteStream& capture = player.hardware->wave;
  Progress progress;
  while (output->isRunning() && output->framesRendered() < cap) {
    output->pull();
    if (capture.length() >= (1 << 20)) writer.drain(capture, maxBytes);
    progress.show(output->framesRendered());
  }
  writer.drain(capture, maxBytes);
  progress.done();
  if (!capped && output->isRunning())
    std::fprintf(stderr, "trackplay: the song does not end; stopped after %s (use --seconds)\n",
                 formatTime(LONGEST_SONG_MS).c_str());
  player.stop();
  std::error_code ec;
  if (!writer.finish()) {
    std::filesystem::remove(partial, ec);
    error = "cannot write the file";
    return false;
  }
  std::filesystem::rename(partial, options.output, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    error = "cannot write the file: " + ec.message();
    return false;
  }
  return true;
}

namespace {

// Puts the terminal into unbuffered, silent, non-blocking input for the keys, and restores it.
class RawTerminal {
 public:
  RawTerminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  int key() const {
    if (!active) return -1;
    char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
  }

 private:
  termios saved{};
  bool active = false;
};

}  // namespace

int playRealtime(CorePlayer& player, const std::string& format, const Options& options) {
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "trackplay: cannot open audio: %s\n", SDL_GetError());
    return 1;
  }
  auto output = std::make_shared<platform::SdlAudioOutput>();
  bool ended = false;
  const int listener = player.addCompleteListener([&ended] { ended = true; });
  player.play(output);
  if (!player.isPlaying()) {
    std::fprintf(stderr, "trackplay: cannot open audio: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  RawTerminal terminal;
  const bool status = isatty(STDOUT_FILENO);
  bool paused = false;
  const double limitMs = options.seconds ? *options.seconds * 1000.0 : -1;
  while (!ended) {
    platform::SdlAudioOutput::serviceAll();
    const int key = terminal.key();
    if (key == 'q' || key == 'Q') break;
    if (key == ' ') {
      if (paused)
        player.play(output);
      else
        player.pause();
      paused = !paused;
    }
    const double elapsed = output->positionMs();
    if (limitMs >= 0 && elapsed >= limitMs) break;
    if (status) {
      std::printf("\r%s | %s | %s | position %d of %d%s\033[K", format.c_str(), player.title.c_str(),
                  formatTime(elapsed).c_str(), player.songPosition(), player.songLength(),
                  paused ? " | paused" : "");
      std::fflush(stdout);
    }
    SDL_Delay(10);
  }
  if (status) std::printf("\n");
  player.removeCompleteListener(listener);
  player.stop();
  SDL_Quit();
  return 0;
}

}  // namespace trackplay::cli
