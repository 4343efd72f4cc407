#include "Realtime.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>

#include "Signals.h"
#include "platform/app/QuietStderr.h"

namespace trackplay::cli {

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

  int key() const {
    if (!active) return -1;
    char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
  }

 private:
  termios saved{};
  bool active = false;
};

namespace {

// The total shown is found by a silent run before the sound starts; songs longer than this show none
// rather than keep the listener waiting.
constexpr double LONGEST_TOTAL_SHOWN_MS = 20.0 * 60.0 * 1000.0;

// The replayer runs ahead of what is heard by the sound queued; the status line shows where the song
// stood when the sound now heard was made.
class HeardPosition {
 public:
  // The first sound is made before anyone can look: the song starts at its first position and row.
  explicit HeardPosition(const CorePlayer& player) : history{{0, 0, player.songRow() >= 0 ? 0 : -1}} {}

  // After the output has been topped up: the player's state belongs to the end of the queued sound.
  void rendered(const CorePlayer& player, double atMs) {
    const Where now{atMs, player.songPosition(), player.songRow()};
    if (history.empty() || now.position != history.back().position || now.row != history.back().row)
      history.push_back(now);
  }
  // "position 3/12 row 17" where the format has an order list (and rows), else nothing.
  std::string text(const CorePlayer& player, double heardMs) {
    while (history.size() > 1 && history[1].atMs <= heardMs) history.pop_front();
    if (player.songLength() <= 0) return "";
    const Where& heard = history.front();
    std::string line =
        " | position " + std::to_string(heard.position) + "/" + std::to_string(player.songLength());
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
std::string totalTime(CorePlayer& player, const Options& options) {
  const double capMs = options.seconds ? *options.seconds * 1000.0 : LONGEST_TOTAL_SHOWN_MS;
  const bool capKnown = options.seconds && capMs <= LONGEST_TOTAL_SHOWN_MS;
  if (options.loop) return capKnown ? " / " + formatTime(capMs) : "";
  const SilentRun run = runSilently(player, framesOf(std::min(capMs, LONGEST_TOTAL_SHOWN_MS)));
  if (run.ended) return " / " + formatTime(msOf(run.frames));
  return capKnown ? " / " + formatTime(capMs) : "";
}

// "[2/3] ProTracker 1.0 | title | ": the place in the list of FILEs (when there are several), the
// format and the title.
std::string statusPrefix(const Song& song, int number, int count) {
  std::string prefix;
  if (count > 1)
    prefix.append("[").append(std::to_string(number)).append("/").append(std::to_string(count)).append("] ");
  return prefix.append(song.loader.tracker())
      .append(" | ")
      .append(cleanTitle(song.player->title))
      .append(" | ");
}

}  // namespace

RealtimePlayer::RealtimePlayer() = default;

RealtimePlayer::~RealtimePlayer() {
  // The sound stops before the terminal is given back.
  output.reset();
  if (started) SDL_Quit();
  terminal.reset();
}

bool RealtimePlayer::open(std::string& error) {
  // SDL would turn SIGINT and SIGTERM into events that nobody here reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const platform::QuietStderr quiet;
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    error = std::string("no audio: ") + SDL_GetError();
    return false;
  }
  started = true;
  output = std::make_shared<platform::SdlAudioOutput>();
  if (!output->open(error)) {
    error = "no audio device: " + error;
    return false;
  }
  terminal = std::make_unique<Terminal>();
  return true;
}

// Space pauses and resumes, n ends the song for the next FILE, q ends them all.
std::optional<RealtimePlayer::Outcome> RealtimePlayer::onKey(int key, CorePlayer& player, bool& paused,
                                                             bool hasNext) {
  if (key == 'q' || key == 'Q') return Outcome::Quit;
  if ((key == 'n' || key == 'N') && hasNext) return Outcome::Next;
  if (key == ' ') {
    if (paused)
      player.play(output);
    else
      player.pause();
    paused = !paused;
  }
  return std::nullopt;
}

RealtimePlayer::Outcome RealtimePlayer::play(Song& song, const Options& options, int number, int count) {
  CorePlayer& player = *song.player;
  const bool status = isatty(STDOUT_FILENO);
  const double capMs = options.seconds ? *options.seconds * 1000.0 : -1;
  const std::string total = status ? totalTime(player, options) : "";
  const std::string prefix = statusPrefix(song, number, count);
  bool ended = false;
  const int listener = player.addCompleteListener([&ended] { ended = true; });
  player.play(output);
  bool paused = false;
  Outcome outcome = Outcome::Ended;
  HeardPosition where(player);
  while (!ended && !stopSignal()) {
    platform::SdlAudioOutput::serviceAll();
    where.rendered(player, output->queuedToMs());
    if (const auto byKey = onKey(terminal->key(), player, paused, number < count)) {
      outcome = *byKey;
      break;
    }
    const double elapsed = output->positionMs();
    if (capMs >= 0 && elapsed >= capMs) break;
    if (status) {
      std::printf("\r%s%s%s%s%s\033[K", prefix.c_str(), formatTime(elapsed).c_str(), total.c_str(),
                  where.text(player, elapsed).c_str(), paused ? " | paused" : "");
      std::fflush(stdout);
    }
    SDL_Delay(10);
  }
  player.removeCompleteListener(listener);
  player.stop();
  if (status) std::printf("\n");
  return outcome;
}

}  // namespace trackplay::cli
