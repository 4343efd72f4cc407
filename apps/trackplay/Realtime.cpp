#include "Realtime.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>

#include "Signals.h"
#include "platform/app/QuietStderr.h"

namespace trackplay::cli {

namespace {

// Keys beyond the characters: the arrows, which a terminal sends as ESC [ C and ESC [ D.
constexpr int KEY_RIGHT = 0x100;
constexpr int KEY_LEFT = 0x101;

// The arrows move this far in the song.
constexpr double SEEK_STEP_SECONDS = 10.0;

// Frames the song is asked for at a time: an output block.
constexpr int BLOCK_FRAMES = 8192;

}  // namespace

// Puts the terminal into unbuffered, silent, non-blocking input for the keys, and restores it.
class RealtimePlayer::Terminal {
 public:
  Terminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~Terminal() {
    if (active) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The next key pressed, or -1.
  int key() const {
    const int c = byte();
    if (c != '\033') return c;
    // The bytes of an arrow come together; an escape without them is the Escape key.
    if (byte() != '[') return c;
    switch (byte()) {
      case 'C':
        return KEY_RIGHT;
      case 'D':
        return KEY_LEFT;
      default:
        return -1;
    }
  }

 private:
  int byte() const {
    if (!active) return -1;
    char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
  }

  termios saved{};
  bool active = false;
};

namespace {

// The total shown is found before the sound starts; songs longer than this show none rather than keep
// the listener waiting.
constexpr double LONGEST_TOTAL_SHOWN_MS = 20.0 * 60.0 * 1000.0;

// The song is read ahead of what is heard by the sound queued; the status line shows where the song
// stood when the sound now heard was made.
class HeardPosition {
 public:
  explicit HeardPosition(const Module& module) { from(module, module.positionSeconds() * 1000.0); }

  // Forgets what was queued: the song starts again from where it stands, at atMs.
  void from(const Module& module, double atMs) {
    history.clear();
    rendered(module, atMs);
  }
  // After the output has been topped up: the song stands at the end of the queued sound.
  void rendered(const Module& module, double atMs) {
    const Where now{atMs, module.orderPosition(), module.row()};
    if (history.empty() || now.position != history.back().position || now.row != history.back().row)
      history.push_back(now);
  }
  // "position 3/12 row 17" where the format has an order list (and rows), else nothing.
  std::string text(const Module& module, double heardMs) {
    while (history.size() > 1 && history[1].atMs <= heardMs) history.pop_front();
    if (module.orders() <= 0) return "";
    const Where& heard = history.front();
    std::string line =
        " | position " + std::to_string(heard.position) + "/" + std::to_string(module.orders());
    if (heard.row >= 0) line += " row " + std::to_string(heard.row);
    return line;
  }

 private:
  struct Where {
    double atMs;
    int position;
    int row;
  };
  std::deque<Where> history;
};

// " / 1:16.800": when the song stops, at its end or at --seconds; empty when that is not known soon.
std::string totalTime(Module& module, const Options& options) {
  const double startMs = module.positionSeconds() * 1000.0;
  const double capMs = options.seconds ? *options.seconds * 1000.0 : LONGEST_TOTAL_SHOWN_MS;
  const bool capKnown = options.seconds && capMs <= LONGEST_TOTAL_SHOWN_MS;
  if (options.loop) return capKnown ? " / " + formatTime(startMs + capMs) : "";
  const PlayLength length = playLength(module, std::min(capMs, LONGEST_TOTAL_SHOWN_MS) / 1000.0);
  if (length.ended) return " / " + formatTime(startMs + msOf(length.seconds, module.rateHz()));
  return capKnown ? " / " + formatTime(startMs + capMs) : "";
}

// "[2/3] ProTracker 1.0 | title | ": the place in the list of FILEs (when there are several), the
// format and the title.
std::string statusPrefix(const Song& song, int number, int count) {
  std::string prefix;
  if (count > 1)
    prefix.append("[").append(std::to_string(number)).append("/").append(std::to_string(count)).append("] ");
  return prefix.append(song.module.format())
      .append(" | ")
      .append(cleanTitle(song.module.title()))
      .append(" | ");
}

}  // namespace

// One song on the output: the song feeds the output's blocks; pausing keeps what is queued, a seek
// drops it and starts the output afresh where the song now stands.
class RealtimePlayer::Session {
 public:
  Session(platform::SdlAudioOutput& output, Module& module, std::vector<float>& frames)
      : output(output), module(module) {
    frames.resize(2 * BLOCK_FRAMES);
    output.attach([&module, &frames](AudioBlock& block) {
      const size_t got = module.read(frames.data(), BLOCK_FRAMES);
      std::copy(frames.data(), frames.data() + 2 * got, block.appendFrames(static_cast<int>(got)));
    });
    output.onEnd([this] { ended = true; });
    output.start(module.positionSeconds() * 1000.0);
  }
  ~Session() {
    output.stop();
    output.onEnd(nullptr);
    output.detach();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool isPaused() const { return paused; }
  bool hasEnded() const { return ended; }

  void pauseOrResume() {
    if (paused) {
      output.start(resumeAtMs);
    } else {
      output.stop();
      resumeAtMs = output.positionMs();
    }
    paused = !paused;
  }

  // Moves by seconds from what is heard; false when that is past the song's end.
  bool seekBy(double seconds) {
    const double target = std::max(0.0, output.positionMs() / 1000.0 + seconds);
    try {
      module.seekSeconds(target);
    } catch (const ModuleError&) {
      return false;
    }
    output.stop();
    resumeAtMs = module.positionSeconds() * 1000.0;
    if (!paused) output.start(resumeAtMs);
    return true;
  }

 private:
  platform::SdlAudioOutput& output;
  Module& module;
  bool paused = false;
  bool ended = false;
  double resumeAtMs = 0;
};

RealtimePlayer::RealtimePlayer() = default;

RealtimePlayer::~RealtimePlayer() {
  // The sound stops before the terminal is given back.
  output.reset();
  if (started) SDL_Quit();
  terminal.reset();
}

bool RealtimePlayer::open(int rate, std::string& error) {
  // SDL would turn SIGINT and SIGTERM into events that nobody here reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const platform::QuietStderr quiet;
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    error = std::string("no audio: ") + SDL_GetError();
    return false;
  }
  started = true;
  output = std::make_shared<platform::SdlAudioOutput>(platform::SdlAudioOutput::DEFAULT_LEAD_FRAMES, rate);
  if (!output->open(error)) {
    error = "no audio device: " + error;
    return false;
  }
  terminal = std::make_unique<Terminal>();
  return true;
}

// Space pauses and resumes, the arrows seek, n ends the song for the next FILE, q ends them all.
RealtimePlayer::Outcome RealtimePlayer::play(Song& song, const Options& options, int number, int count) {
  Module& module = song.module;
  const bool status = isatty(STDOUT_FILENO);
  const double endMs = options.seconds ? module.positionSeconds() * 1000.0 + *options.seconds * 1000.0 : -1;
  const std::string total = status ? totalTime(module, options) : "";
  const std::string prefix = statusPrefix(song, number, count);
  HeardPosition where(module);
  Session session(*output, module, frames);
  Outcome outcome = Outcome::Ended;
  while (!session.hasEnded() && !stopSignal()) {
    platform::SdlAudioOutput::serviceAll();
    where.rendered(module, output->queuedToMs());
    const int key = terminal->key();
    if (key == 'q' || key == 'Q') {
      outcome = Outcome::Quit;
      break;
    }
    if ((key == 'n' || key == 'N') && number < count) {
      outcome = Outcome::Next;
      break;
    }
    if (key == ' ') session.pauseOrResume();
    if (key == KEY_LEFT || key == KEY_RIGHT) {
      if (!session.seekBy(key == KEY_LEFT ? -SEEK_STEP_SECONDS : SEEK_STEP_SECONDS)) break;
      where.from(module, module.positionSeconds() * 1000.0);
    }
    const double elapsed = output->positionMs();
    if (endMs >= 0 && elapsed >= endMs) break;
    if (status) {
      std::printf("\r%s%s%s%s%s\033[K", prefix.c_str(), formatTime(elapsed).c_str(), total.c_str(),
                  where.text(module, elapsed).c_str(), session.isPaused() ? " | paused" : "");
      std::fflush(stdout);
    }
    SDL_Delay(10);
  }
  if (status) std::printf("\n");
  return outcome;
}

}  // namespace trackplay::cli
