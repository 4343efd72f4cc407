// trackplay: plays, renders and describes tracker modules.
#include <cstdio>
#include <exception>
#include <string>

#include "Options.h"
#include "Render.h"
#include "trackplay/FileLoader.h"

#ifdef TRACKPLAY_HAS_SONG
#include "camerino/Musica.h"
#endif

namespace {

using namespace trackplay;

int failure(const std::string& name, const std::string& reason) {
  std::fprintf(stderr, "trackplay: %s: %s\n", name.c_str(), reason.c_str());
  return 1;
}

// Reads FILE, or the game's song when no file is given; false with a reason if there is nothing to read.
bool readInput(const cli::Options& options, ByteStream& bytes, std::string& reason) {
  if (!options.file.empty()) {
    if (bytes.readFile(options.file)) return true;
    reason = "cannot read file";
    return false;
  }
#ifdef TRACKPLAY_HAS_SONG
  bytes.data.assign(camerino::musicaData(), camerino::musicaData() + camerino::musicaSize());
  return true;
#else
  reason = "no FILE given (see --help)";
  return false;
#endif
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

  const std::string name = options.file.empty() ? "(built-in song)" : options.file;
  ByteStream bytes;
  if (!readInput(options, bytes, error)) return failure(name, error);

  FileLoader loader;
  std::shared_ptr<CorePlayer> player;
  try {
    player = loader.load(bytes);
  } catch (const std::exception& e) {
    return failure(name, e.what());
  }
  if (!player) return failure(name, "unrecognised module format");
  cli::applySettings(*player, options);
  if (!player->version) return failure(name, "the forced variant is not one this format has");

  if (options.info) {
    const auto duration = cli::songDuration(*player, cli::LONGEST_SONG_MS);
    std::printf("format: %s\ntitle: %s\nchannels: %d\nduration: %s\n", loader.tracker().c_str(),
                player->title.c_str(), player->channels,
                duration ? cli::formatTime(*duration).c_str() : "unknown");
    return 0;
  }
  if (!options.output.empty()) {
    if (!cli::renderToWav(*player, options, error)) return failure(options.output, error);
    return 0;
  }
  return cli::playRealtime(*player, loader.tracker(), options);
}
