// trackplay: plays, renders and describes tracker modules.
#include <cstdio>
#include <functional>
#include <string>

#include "Options.h"
#include "Realtime.h"
#include "Render.h"
#include "Signals.h"
#include "Song.h"

namespace {

using namespace trackplay;

void report(const std::string& name, const std::string& line) {
  std::fprintf(stderr, "trackplay: %s: %s\n", name.c_str(), line.c_str());
}

// Loads a FILE and applies the settings, telling the user what went wrong or does not apply (with
// --json, a FILE that fails is also an object on standard output, so that a catalogue misses none).
std::unique_ptr<cli::Song> prepare(const std::string& file, const cli::Options& options) {
  std::string error;
  std::unique_ptr<cli::Song> song = cli::loadSong(file, error);
  if (song) {
    for (const std::string& warning : cli::applySettings(*song, options, error)) report(file, warning);
  }
  if (!error.empty()) {
    report(file, error);
    if (options.json) std::fputs(cli::failureJson(file, error).c_str(), stdout);
    return nullptr;
  }
  return song;
}

std::string description(cli::Song& song, const cli::Options& options) {
  return options.json ? cli::describeJson(song) : cli::describe(song);
}

// Loads each FILE in turn and hands it to use with its index; use returns false to go no further. A
// FILE that does not load is reported and makes the status 1; a stop signal ends it all.
int eachSong(const std::vector<std::string>& files, const cli::Options& options,
             const std::function<bool(cli::Song&, size_t)>& use) {
  int status = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const auto song = prepare(files[i], options);
    if (!song) status = 1;
    const bool more = !song || use(*song, i);
    if (const int signal = cli::stopSignal()) return cli::signalStatus(signal);
    if (!more) break;
  }
  return status;
}

int describeAll(const std::vector<std::string>& files, const cli::Options& options) {
  return eachSong(files, options, [&files, &options](cli::Song& song, size_t i) {
    const std::string text = description(song, options);
    if (cli::stopSignal()) return false;  // the duration is not known
    if (files.size() > 1 && !options.json) std::printf("%sfile: %s\n", i ? "\n" : "", files[i].c_str());
    std::fputs(text.c_str(), stdout);
    return true;
  });
}

// Renders one FILE, described first with --info (on stderr when the WAV goes to standard output).
int render(const std::string& file, const cli::Options& options) {
  const auto song = prepare(file, options);
  if (!song) return 1;
  if (options.info) {
    const std::string text = description(*song, options);
    if (const int signal = cli::stopSignal()) return cli::signalStatus(signal);
    std::fputs(text.c_str(), options.output == "-" ? stderr : stdout);
  }
  std::string error;
  const int status = cli::renderToWav(*song, options, error);
  if (status == 1) report(options.output, error);
  return status;
}

int playAll(const std::vector<std::string>& files, const cli::Options& options) {
  cli::RealtimePlayer realtime;
  if (std::string error; !realtime.open(options.rate.value_or(Module::DEFAULT_RATE_HZ), error)) {
    std::fprintf(stderr, "trackplay: %s\n", error.c_str());
    return 1;
  }
  const int count = static_cast<int>(files.size());
  return eachSong(files, options, [&](cli::Song& song, size_t i) {
    return realtime.play(song, options, static_cast<int>(i) + 1, count) != cli::RealtimePlayer::Outcome::Quit;
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto parsed = cli::parseOptions(argc, argv, error);
  if (!parsed) {
    std::fprintf(stderr, "trackplay: %s\nTry 'trackplay --help'.\n", error.c_str());
    return 2;
  }
  const cli::Options& options = *parsed;
  if (options.help) {
    std::fputs(cli::usage(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("trackplay %s\n", TRACKPLAY_VERSION);
    return 0;
  }
  cli::catchStopSignals();
  const std::vector<std::string> files =
      options.files.empty() ? std::vector<std::string>{cli::BUILT_IN_SONG} : options.files;
  if (!options.output.empty()) return render(files.front(), options);
  if (options.info) return describeAll(files, options);
  return playAll(files, options);
}
