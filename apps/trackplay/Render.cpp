#include "Render.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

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

bool writeFile(const std::string& path, const ByteStream& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data.data()), bytes.length());
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

bool renderToWav(CorePlayer& player, const Options& options, std::string& error) {
  auto output = std::make_shared<OfflineOutput>();
  player.record = 1;
  player.play(output);
  const long long cap =
      options.seconds ? static_cast<long long>(*options.seconds * OUTPUT_RATE) : -1;
  Progress progress;
  while (output->isRunning() && (cap < 0 || output->framesRendered() < cap)) {
    output->pull();
    progress.show(output->framesRendered());
  }
  progress.done();
  player.stop();
  ByteStream& wave = player.hardware->wave;
  if (cap >= 0 && wave.length() > cap * 4) wave.data.resize(static_cast<size_t>(cap) * 4);
  // Written beside the target and renamed, so a failed write never leaves a partial file behind.
  const std::string partial = options.output + ".part";
  if (!writeFile(partial, player.waveform())) {
    std::filesystem::remove(partial);
    error = "cannot write " + options.output;
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, options.output, ec);
  if (ec) {
    std::filesystem::remove(partial);
    error = "cannot write " + options.output + ": " + ec.message();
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
  double pausedAt = 0;
  const double limitMs = options.seconds ? *options.seconds * 1000.0 : -1;
  while (!ended) {
    platform::SdlAudioOutput::serviceAll();
    const int key = terminal.key();
    if (key == 'q' || key == 'Q') break;
    if (key == ' ') {
      if (paused) {
        player.play(output);
      } else {
        pausedAt = output->positionMs();
        player.pause();
      }
      paused = !paused;
    }
    const double elapsed = paused ? pausedAt : output->positionMs();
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
