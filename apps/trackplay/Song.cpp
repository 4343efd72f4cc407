/*
 * Reads a module into memory, opens it, applies the command line's settings and puts its
 * properties into text or JSON. loadSong comes first; applySettings then changes the Song it
 * returned, and the describing functions and playLength work on that same Module, so what they
 * report depends on the settings already applied. Failures leave through an error string that has
 * to come in empty, while settings that do not fit the song come back as warnings and do not stop
 * it. Durations pass through msOf before they are printed, so both outputs start from whole
 * frames.
 */
#include "Song.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Signals.h"

#ifdef TRACKPLAY_HAS_SONG
#include "camerino/Musica.h"
#endif

namespace trackplay::cli {

namespace {

// Modules are small; anything beyond this is not one and is not read into memory.
constexpr size_t LARGEST_FILE = 256u << 20;

// error must be empty on entry: it is both the loop's condition and the final verdict, so text
// left in it would skip the read and return false.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  // A directory can be opened for reading, so it is caught here; the text set now keeps the read
  // loop from starting.
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) error = std::strerror(EISDIR);
  uint8_t chunk[1 << 16];
  while (error.empty()) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = std::strerror(errno);
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Bytes are counted as they arrive, not taken from a reported size, so pipes are covered too;
    // the buffer passes the limit by at most one 64 KiB chunk before the loop ends.
    if (bytes.size() > LARGEST_FILE) error = "too large for a module";
  }
  ::close(fd);
  if (error.empty() && bytes.empty()) error = "empty file";
  return error.empty();
}

bool readInput(const std::string& file, std::vector<uint8_t>& bytes, std::string& error) {
  if (file != BUILT_IN_SONG) return readFile(file, bytes, error);
#ifdef TRACKPLAY_HAS_SONG
  bytes.assign(camerino::musicaData(), camerino::musicaData() + camerino::musicaSize());
  return true;
#else
  error = "no FILE given (see --help)";
  return false;
#endif
}

std::string ignored(const std::string& why) { return why + "; ignored"; }

using Warnings = std::vector<std::string>;

bool hasKey(const Module& module, const std::string& key) {
  for (const std::string& k : module.ctlKeys())
    if (k == key) return true;
  return false;
}

// Forcing a variant the format lacks leaves nothing to play (false, with error); a variant beyond the
// format's last plays the last, with a warning.
bool applyForce(Song& song, int variant, Warnings& warnings, std::string& error) {
  try {
    song.module.ctl("variant", std::to_string(variant));
  } catch (const ModuleError&) {
    error = "the forced variant is not one this format has";
    return false;
  }
  // A variant past the last one does not throw, so the setting is read back: asking for 9 and
  // reading 4, say, means another variant was taken.
  if (song.module.ctl("variant") != std::to_string(variant))
    warnings.push_back("--force " + std::to_string(variant) + ": this format has no such variant; playing " +
                       song.module.format());
  return true;
}

void applyMutes(Module& module, const std::vector<int>& voices, Warnings& warnings) {
  const int count = module.voices();
  for (int voice : voices) {
    // Voices count from 0, so in a song of 4 voices 3 is muted and 4 only gives a warning.
    if (voice < count) {
      module.mute(voice, true);
      continue;
    }
    warnings.push_back(ignored("--mute " + std::to_string(voice) + ": the song has " + std::to_string(count) +
                               " voices (0 ... " + std::to_string(count - 1) + ")"));
  }
}

// A setting by key where the format has it, a warning where it has not.
void applyCtl(Module& module, bool given, const char* option, const std::string& key,
              const std::string& value, const std::string& formats, Warnings& warnings) {
  // Callers pass a value even for an option that was not given, made from a value_or default;
  // leaving here keeps that default from replacing the module's own setting.
  if (!given) return;
  if (hasKey(module, key))
    module.ctl(key, value);
  else
    warnings.push_back(ignored(std::string(option) + " applies to " + formats + ", not " + module.format()));
}

std::string modelName(int model) { return model == 0 ? "a500" : "a1200"; }
std::string filterName(int forced) { return forced == 0 ? "auto" : forced > 0 ? "on" : "off"; }

// A string as JSON: bytes beyond ASCII are taken as Latin-1, as the trackers of these formats wrote.
std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string jsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += jsonText(items[i]);
  }
  return out + "]";
}

}  // namespace

std::unique_ptr<Song> loadSong(const std::string& file, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readInput(file, bytes, error)) return nullptr;
  try {
    return std::make_unique<Song>(Song{file, Module(bytes)});
  } catch (const ModuleError& e) {
    error = e.code() == ModuleError::NOT_A_MODULE ? "unrecognised module format" : e.what();
    return nullptr;
  }
}

// The order matters: the variant goes first because the format named in later warnings depends on
// it, and --start goes last so that the seek runs in the chosen subsong with the repeats already
// set. A failed --force returns at once with the other settings untouched; a failed --start still
// returns the warnings gathered so far.
std::vector<std::string> applySettings(Song& song, const Options& o, std::string& error) {
  Module& module = song.module;
  Warnings warnings;
  if (o.force && !applyForce(song, *o.force, warnings, error)) return warnings;
  if (o.rate) module.rateHz(*o.rate);
  // --loop wins over --repeat; with neither, the repeat count is 0.
  module.repeats(o.loop ? Module::REPEAT_FOREVER : o.repeat.value_or(0));
  if (o.subsong && *o.subsong >= module.subsongs())
    warnings.push_back(ignored("--subsong " + std::to_string(*o.subsong) + ": the module's last subsong is " +
                               std::to_string(module.subsongs() - 1)));
  else if (o.subsong)
    module.subsong(*o.subsong);
  applyCtl(module, o.quality.has_value(), "--quality", "interpolation", std::to_string(o.quality.value_or(1)),
           "the PC mixer's formats", warnings);
  if (o.stereo) module.stereoSeparation(*o.stereo);
  if (o.volume) module.gain(*o.volume);
  applyMutes(module, o.mutes, warnings);
  if (o.buffer) module.ctl("block_frames", std::to_string(*o.buffer));
  applyCtl(module, o.ntsc, "--ntsc", "amiga.ntsc", "1", "Amiga formats", warnings);
  applyCtl(module, o.model.has_value(), "--model", "amiga.model", modelName(o.model.value_or(1)),
           "Amiga formats", warnings);
  applyCtl(module, o.filter.has_value(), "--filter", "amiga.led_filter", filterName(o.filter.value_or(-1)),
           "Amiga formats", warnings);
  if (o.start) {
    try {
      module.seekSeconds(*o.start);
    } catch (const ModuleError& e) {
      error = std::string("--start: ") + e.what();
    }
  }
  return warnings;
}

std::string cleanTitle(const std::string& title) {
  std::string line = title;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  const size_t first = line.find_first_not_of(' ');
  // A title of blanks alone has nothing to keep, and substr would throw if it were given npos as
  // its start.
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

PlayLength playLength(Module& module, double capSeconds) {
  // A song that repeats forever has no end to find, so the cap is the answer without any seek.
  if (module.repeats() == Module::REPEAT_FOREVER) return {capSeconds, false};
  const double from = module.positionSeconds();
  PlayLength length{capSeconds, false};
  // A minute at a time, so that a stop signal is not kept waiting.
  for (double to = from; to < from + capSeconds && !stopSignal();) {
    // From 20 with a cap of 150 the seeks go to 80, 140 and 170; if the song ends at 100, the seek
    // to 140 throws and the length is 80, ended. A stop signal leaves the loop with the cap still
    // in length, so the result then says nothing about the song.
    to = std::min(to + 60.0, from + capSeconds);
    try {
      module.seekSeconds(to);
    } catch (const ModuleError&) {
      // The song's end (with its repeats) stops the seek short of the cap.
      length = {module.positionSeconds() - from, true};
      break;
    }
  }
  module.seekSeconds(from);
  return length;
}

std::string describe(Song& song) {
  Module& module = song.module;
  std::string text = "format: " + module.format() + "\n";
  if (const std::string writer = module.metadata("writer"); !writer.empty())
    text += "writer: " + cleanTitle(writer) + "\n";
  text += "title: " + cleanTitle(module.title()) + "\nvoices: " + std::to_string(module.voices()) + "\n";
  const auto count = [&text](const char* what, int n) {
    // A count of zero leaves its line out here, while the JSON keeps it as 0.
    if (n > 0) text += what + std::string(": ") + std::to_string(n) + "\n";
  };
  count("samples", module.samples());
  count("instruments", module.instruments());
  count("positions", module.orders());
  const double duration = module.durationSeconds();
  text +=
      "duration: " + (duration >= 0 ? formatTime(msOf(duration, module.rateHz())) : std::string("unknown")) +
      "\n";
  return text;
}

std::string describeJson(Song& song) {
  Module& module = song.module;
  const double duration = module.durationSeconds();
  std::string json = "{\"file\":" + jsonText(song.name) + ",\"format\":" + jsonText(module.format());
  if (const std::string writer = module.metadata("writer"); !writer.empty())
    json += ",\"writer\":" + jsonText(cleanTitle(writer));
  json += ",\"title\":" + jsonText(cleanTitle(module.title()));
  // value goes in unquoted, so it must already be valid JSON: a number, null or a list from
  // jsonList.
  const auto number = [&json](const char* key, const std::string& value) {
    json += std::string(",\"") + key + "\":" + value;
  };
  number("voices", std::to_string(module.voices()));
  number("samples", std::to_string(module.samples()));
  number("instruments", std::to_string(module.instruments()));
  number("positions", std::to_string(module.orders()));
  number("patterns", std::to_string(module.patterns()));
  number("subsongs", std::to_string(module.subsongs()));
  char seconds[32];
  // This is also formatted for a negative duration, which means unknown, but the next line then
  // writes null instead.
  std::snprintf(seconds, sizeof seconds, "%.3f", msOf(duration, module.rateHz()) / 1000.0);
  number("duration_seconds", duration >= 0 ? seconds : "null");
  number("subsong_names", jsonList(module.subsongNames()));
  number("sample_names", jsonList(module.sampleNames()));
  number("instrument_names", jsonList(module.instrumentNames()));
  return json + "}\n";
}

std::string failureJson(const std::string& file, const std::string& error) {
  // jsonText escapes line breaks in the name and the reason, so the object stays on one line.
  return "{\"file\":" + jsonText(file) + ",\"error\":" + jsonText(error) + "}\n";
}

std::string formatTime(double ms) {
  // Fractions of a millisecond are cut off, not rounded: 83456.7 becomes 83456 and prints as
  // 1:23.456. Minutes are not carried into hours, so one hour prints as 60:00.000.
  const auto total = static_cast<long long>(ms);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", total / 60000, total / 1000 % 60, total % 1000);
  return text;
}

double msOf(double seconds, int rate) {
  // Rounding to the nearest frame first protects against formatTime's cut: at 44100, 0.9999999
  // seconds is 44099.996 frames, taken as 44100, which gives 1000 ms and not 999. rate must not be
  // 0.
  return static_cast<double>(std::llround(seconds * rate)) * 1000.0 / rate;
}

}  // namespace trackplay::cli
