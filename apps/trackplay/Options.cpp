#include "Options.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace trackplay::cli {

const char* usage() {
  return R"(Usage: trackplay [OPTIONS] [FILE]
Plays a tracker module (plain or zipped) in real time, renders it to a WAV file or describes it.
Without FILE it plays the song of the Camerino game.

  -o, --output OUT.wav   render to a 16-bit stereo 44.1 kHz WAV file as fast as possible
  -i, --info             print format, title, channels and duration, then exit
      --seconds S        stop after S seconds (required with --loop when rendering)
      --loop             play the song endlessly instead of stopping at its end
      --subsong N        the subsong to play (formats with several songs)
      --quality 0|1      PC formats: 0 plain, 1 interpolated mixing (default)
      --stereo F         stereo separation 0 (mono) ... 1 (full, default)
      --volume F         master volume 0 ... 1 (default 1)
      --ntsc             Amiga formats: NTSC clock instead of PAL
      --model a500|a1200 Amiga output filter model (default a1200)
      --filter auto|on|off  Amiga LED filter: follow the song, always or never (default off)
      --force N          force format variant N of the replayer
      --mute N           mute voice N (counted from 0; repeatable)
      --buffer N         frames per mixing block, 2048 or more (default 8192)
  -h, --help             show this help
  -V, --version          show the version

Keys while playing: space pauses and resumes, q quits.
)";
}

namespace {

template <class T>
bool parseNumber(const char* text, T& out) {
  const char* end = text + std::strlen(text);
  if constexpr (std::is_floating_point_v<T>) {
    char* stop = nullptr;
    out = static_cast<T>(std::strtod(text, &stop));
    return stop == end && end != text;
  } else {
    auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end;
  }
}

}  // namespace

std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
  Options o;
  auto fail = [&error](const std::string& message) -> std::optional<Options> {
    error = message;
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char*& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    auto number = [&](auto& target) {
      std::remove_reference_t<decltype(*target)> n{};
      if (!value(v) || !parseNumber(v, n)) return false;
      target = n;
      return true;
    };
    if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "-V" || arg == "--version") {
      o.version = true;
    } else if (arg == "-i" || arg == "--info") {
      o.info = true;
    } else if (arg == "--loop") {
      o.loop = true;
    } else if (arg == "--ntsc") {
      o.ntsc = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(v)) return fail(arg + " needs a file name");
      o.output = v;
    } else if (arg == "--seconds") {
      if (!number(o.seconds) || *o.seconds <= 0) return fail("--seconds needs a positive number");
    } else if (arg == "--subsong") {
      if (!number(o.subsong) || *o.subsong < 0) return fail("--subsong needs a number 0 or above");
    } else if (arg == "--quality") {
      if (!number(o.quality) || (*o.quality != 0 && *o.quality != 1)) return fail("--quality takes 0 or 1");
    } else if (arg == "--stereo") {
      if (!number(o.stereo)) return fail("--stereo needs a number 0 ... 1");
    } else if (arg == "--volume") {
      if (!number(o.volume)) return fail("--volume needs a number 0 ... 1");
    } else if (arg == "--force") {
      if (!number(o.force)) return fail("--force needs a number");
    } else if (arg == "--buffer") {
      if (!number(o.buffer) || *o.buffer < 2048) return fail("--buffer needs a number 2048 or above");
    } else if (arg == "--mute") {
      std::optional<int> n;
      if (!number(n) || *n < 0) return fail("--mute needs a voice number 0 or above");
      o.mutes.push_back(*n);
    } else if (arg == "--model") {
      if (!value(v)) return fail("--model takes a500 or a1200");
      const std::string m = v;
      if (m == "a500")
        o.model = 0;
      else if (m == "a1200")
        o.model = 1;
      else
        return fail("--model takes a500 or a1200");
    } else if (arg == "--filter") {
      if (!value(v)) return fail("--filter takes auto, on or off");
      const std::string f = v;
      if (f == "auto")
        o.filter = 0;
      else if (f == "on")
        o.filter = 1;
      else if (f == "off")
        o.filter = -1;
      else
        return fail("--filter takes auto, on or off");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return fail("unknown option " + arg);
    } else if (o.file.empty()) {
      o.file = arg;
    } else {
      return fail("only one FILE may be given");
    }
  }
  if (o.loop && !o.output.empty() && !o.seconds) return fail("--loop with --output needs --seconds");
  return o;
}

}  // namespace trackplay::cli
