#include "Song.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "Signals.h"
#include "trackplay/core/Amiga.h"

#ifdef TRACKPLAY_HAS_SONG
#include "camerino/Musica.h"
#endif

namespace trackplay::cli {

namespace {

// Modules are small; anything beyond this is not one and is not read into memory.
constexpr size_t LARGEST_FILE = 256u << 20;

bool readFile(const std::string& path, ByteStream& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) error = std::strerror(EISDIR);
  uint8_t chunk[1 << 16];
  while (error.empty()) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = std::strerror(errno);
    if (got <= 0) break;
    bytes.data.insert(bytes.data.end(), chunk, chunk + got);
    if (bytes.data.size() > LARGEST_FILE) error = "too large for a module";
  }
  ::close(fd);
  if (error.empty() && bytes.data.empty()) error = "empty file";
  return error.empty();
}

bool readInput(const std::string& file, ByteStream& bytes, std::string& error) {
  if (file != BUILT_IN_SONG) return readFile(file, bytes, error);
#ifdef TRACKPLAY_HAS_SONG
  bytes.data.assign(camerino::musicaData(), camerino::musicaData() + camerino::musicaSize());
  return true;
#else
  error = "no FILE given (see --help)";
  return false;
#endif
}

std::string ignored(const std::string& why) { return why + "; ignored"; }

using Warnings = std::vector<std::string>;

// Forcing a variant the format lacks leaves nothing to play (false, with error); a variant beyond the
// format's last plays the last, with a warning.
bool applyForce(Song& song, int variant, Warnings& warnings, std::string& error) {
  song.player->force(variant);
  if (!song.player->version) {
    error = "the forced variant is not one this format has";
    return false;
  }
  if (song.player->version != variant)
    warnings.push_back("--force " + std::to_string(variant) + ": this format has no such variant; playing " +
                       song.loader.tracker());
  return true;
}

void applyMutes(CorePlayer& player, const std::vector<int>& voices, Warnings& warnings) {
  for (int voice : voices) {
    if (voice < player.channels) {
      player.toggle(voice);
      continue;
    }
    warnings.push_back(ignored("--mute " + std::to_string(voice) + ": the song has " +
                               std::to_string(player.channels) + " voices (0 ... " +
                               std::to_string(player.channels - 1) + ")"));
  }
}

void applyAmigaSettings(Song& song, const Options& o, Warnings& warnings) {
  auto* amiga = dynamic_cast<Amiga*>(song.player->hardware.get());
  const auto given = [&](bool set, const char* option) {
    if (set && !amiga)
      warnings.push_back(
          ignored(std::string(option) + " applies to Amiga formats, not " + song.loader.tracker()));
    return set && amiga;
  };
  if (given(o.ntsc, "--ntsc")) song.player->ntsc(1);
  if (given(o.model.has_value(), "--model")) amiga->model = *o.model;
  if (given(o.filter.has_value(), "--filter")) amiga->filter.forced = *o.filter;
}

}  // namespace

std::unique_ptr<Song> loadSong(const std::string& file, std::string& error) {
  auto song = std::make_unique<Song>();
  song->name = file;
  ByteStream bytes;
  if (!readInput(file, bytes, error)) return nullptr;
  try {
    song->player = song->loader.load(bytes);
  } catch (const EndOfDataError&) {
    error = "the module is cut short (end of data)";
    return nullptr;
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
  if (!song->player) {
    error = "unrecognised module format";
    return nullptr;
  }
  return song;
}

std::vector<std::string> applySettings(Song& song, const Options& o, std::string& error) {
  CorePlayer& player = *song.player;
  Warnings warnings;
  if (o.force && !applyForce(song, *o.force, warnings, error)) return warnings;
  player.loopSong = o.loop ? 1 : 0;
  if (o.subsong && *o.subsong > player.lastSong)
    warnings.push_back(ignored("--subsong " + std::to_string(*o.subsong) + ": the module's last subsong is " +
                               std::to_string(player.lastSong)));
  else if (o.subsong)
    player.playSong = *o.subsong;
  if (o.quality && !player.hardware->hasAccuratePath())
    warnings.push_back(ignored("--quality applies to the PC mixer's formats, not " + song.loader.tracker()));
  else if (o.quality)
    player.quality = *o.quality;
  if (o.stereo) player.stereo(*o.stereo);
  if (o.volume) player.volume(*o.volume);
  applyMutes(player, o.mutes, warnings);
  if (o.buffer) player.hardware->bufferSize(*o.buffer);
  applyAmigaSettings(song, o, warnings);
  return warnings;
}

std::string cleanTitle(const std::string& title) {
  std::string line = title;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

SilentRun runSilently(CorePlayer& player, long long capFrames) {
  const int loop = player.loopSong;
  const int record = player.record;
  player.loopSong = 0;
  player.record = 0;
  auto output = std::make_shared<OfflineOutput>();
  player.play(output);
  while (output->isRunning() && output->framesRendered() < capFrames && !stopSignal()) output->pull();
  SilentRun run{std::min(output->framesRendered(), capFrames), !output->isRunning()};
  player.stop();
  player.loopSong = loop;
  player.record = record;
  return run;
}

std::string describe(Song& song) {
  CorePlayer& player = *song.player;
  std::string text = "format: " + song.loader.tracker() + "\n";
  if (const std::string writer = song.loader.writer(); !writer.empty())
    text += "writer: " + cleanTitle(writer) + "\n";
  text += "title: " + cleanTitle(player.title) + "\nvoices: " + std::to_string(player.channels) + "\n";
  const auto count = [&text](const char* what, int n) {
    if (n > 0) text += what + std::string(": ") + std::to_string(n) + "\n";
  };
  count("samples", player.sampleCount());
  count("instruments", player.instrumentCount());
  count("positions", player.songLength());
  const SilentRun run = runSilently(player, framesOf(LONGEST_SONG_MS));
  text += "duration: " + (run.ended ? formatTime(msOf(run.frames)) : std::string("unknown")) + "\n";
  return text;
}

std::string formatTime(double ms) {
  const auto total = static_cast<long long>(ms);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", total / 60000, total / 1000 % 60, total % 1000);
  return text;
}

}  // namespace trackplay::cli
