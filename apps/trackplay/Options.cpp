/*
 * Turns the program's arguments into an Options value, driven by one table whose rows pair an
 * option's name with a callable that checks and stores its value. Scanner walks the arguments,
 * finds the row for each option and runs its callable. Errors travel as returned strings, where
 * empty means success, and the first one ends the walk. parseOptions then checks the combinations
 * that no single option can judge. The help text is written by hand apart from the table, so a new
 * option or a changed range has to be entered in both.
 */
#include "Options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace trackplay::cli {

const char* usage() {
  return R"(Usage: trackplay [OPTIONS] [FILE...]
Plays tracker modules (plain or zipped) in real time, renders one to a WAV file or describes them.
Without FILE it plays the song of the Camerino game.

  -o, --output OUT       render to a 16-bit stereo WAV file as fast as possible;
                         OUT may be a device, a pipe or - (standard output)
      --float            write the WAV file as 32-bit floats instead
      --rate N           output rate in Hz, 8000 ... 384000 (default 44100)
  -i, --info             print format, title, voices, samples, positions and duration
                         (with -o: before rendering)
      --json             with --info: one JSON object a FILE, on a line of its own
      --start S          begin S seconds into the song (0 <= S <= 21600)
      --seconds S        stop after S seconds (0 < S <= 21600; required with --loop when rendering)
      --loop             play the song endlessly instead of stopping at its end
      --repeat N         play the song N more times after its first pass (-1: for ever, as --loop)
      --subsong N        the subsong to play (formats with several songs)
      --quality 0|1      PC formats: 0 plain, 1 interpolated mixing (default)
      --stereo F         stereo separation 0 (mono) ... 1 (full, default)
      --volume F         master volume 0 ... 1 (default 1)
      --ntsc             Amiga formats: NTSC clock instead of PAL
      --model a500|a1200 Amiga output filter model (default a1200)
      --filter auto|on|off  Amiga LED filter: follow the song, always or never (default off)
      --force N          force format variant N of the replayer (1 ... 99)
      --mute N           mute voice N (counted from 0; repeatable)
      --buffer N         frames per mixing block, 2048 ... 65536 (default 8192)
  -h, --help             show this help
  -V, --version          show the version
  --                     what follows is a FILE, even if it starts with -

Keys while playing: space pauses and resumes, the left and right arrows seek ten seconds
back and forth, n skips to the next FILE, q quits.
Exit status: 0 done, 1 a file could not be read, played or written, 2 a usage error,
130 or 143 stopped by SIGINT or SIGTERM.
)";
}

namespace {

// A number's text is taken whole: no blanks, no trailing characters, and never "nan" or "inf".
bool parseNumber(const std::string& text, double& out) {
  // strtod skips leading blanks by itself, so they have to be refused before it runs. The cast
  // matters because isspace is undefined for negative char values.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* stop = nullptr;
  out = std::strtod(text.c_str(), &stop);
  // "12x" leaves stop at the x and fails. "1e999" overflows to infinity and is refused by
  // isfinite, as are "inf" and "nan".
  return *stop == '\0' && std::isfinite(out);
}

bool parseNumber(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // from_chars skips no blanks and accepts no plus sign, so "+5" fails. A number too large for int
  // comes back as an error in ec, and "44100Hz" fails because ptr stops at the H.
  return ec == std::errc() && ptr == end && !text.empty();
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Reads a number into target if it lies in [low, high]; otherwise an error naming the range.
template <class T>
std::string ranged(const std::string& name, const std::string& text, T low, T high, const char* range,
                   std::optional<T>& target) {
  T n{};
  // Both bounds are inclusive. The comparisons can be relied on because parseNumber lets no NaN
  // through, which would pass both of them. On failure target keeps what it held.
  if (!parseNumber(text, n) || n < low || n > high) return name + " takes " + range + ", not " + quoted(text);
  target = n;
  return "";
}

// Applies an option to the options; returns an error line, empty when the option was taken.
using Apply = std::function<std::string(Options&, const std::string& name, const std::string& value)>;

Apply flag(bool Options::*member) {
  return [member](Options& o, const std::string&, const std::string&) {
    o.*member = true;
    return std::string();
  };
}

// T is deduced from the member and from both bounds, so they must agree exactly: a double option
// needs 0.0, not 0. The closure keeps only the pointer to range, so that text must outlive the
// table, as a string literal does.
template <class T>
Apply number(std::optional<T> Options::*member, T low, T high, const char* range) {
  return [=](Options& o, const std::string& name, const std::string& text) {
    return ranged(name, text, low, high, range, o.*member);
  };
}

Apply word(std::optional<int> Options::*member, std::vector<std::pair<std::string, int>> words) {
  return [=](Options& o, const std::string& name, const std::string& text) {
    std::string list;
    for (size_t i = 0; i < words.size(); ++i) {
      if (text == words[i].first) {
        o.*member = words[i].second;
        return std::string();
      }
      // The list is complete only when no word matched, which is when the error needs it. For
      // auto, on and off it grows to "auto, on or off"; for two words it is "a500 or a1200".
      list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i].first;
    }
    return name + " takes " + list + ", not " + quoted(text);
  };
}

// An empty name is refused because parseOptions reads an empty output as "not rendering". Given
// twice, the last name wins.
Apply outputFile() {
  return [](Options& o, const std::string& name, const std::string& text) {
    o.output = text;
    return text.empty() ? name + " needs a file name" : std::string();
  };
}

Apply muteVoice() {
  return [](Options& o, const std::string& name, const std::string& text) {
    // ranged fills a local optional, so that each --mute adds a voice to the list instead of
    // replacing the one before.
    std::optional<int> voice;
    std::string error = ranged(name, text, 0, 255, "a voice number 0 ... 255", voice);
    if (voice) o.mutes.push_back(*voice);
    return error;
  };
}

// takesValue decides whether the scanner uses up a value, so it must suit apply: without it, apply
// is handed an empty text.
struct OptionSpec {
  const char* name;  // without the leading "--"
  char letter;       // 0: no short form
  bool takesValue;
  Apply apply;
};

const std::vector<OptionSpec>& optionTable() {
  // Built on the first call and never changed, so the pointers handed out by findLong and
  // findShort stay valid. The lower bound of seconds is the smallest double above zero, which
  // makes the inclusive check in ranged refuse 0 itself.
  static const std::vector<OptionSpec> table = {
      {"help", 'h', false, flag(&Options::help)},
      {"version", 'V', false, flag(&Options::version)},
      {"info", 'i', false, flag(&Options::info)},
      {"loop", 0, false, flag(&Options::loop)},
      {"float", 0, false, flag(&Options::floats)},
      {"json", 0, false, flag(&Options::json)},
      {"rate", 0, true, number(&Options::rate, 8000, 384000, "a number 8000 ... 384000")},
      {"start", 0, true, number(&Options::start, 0.0, MOST_SECONDS, "a number 0 ... 21600")},
      {"repeat", 0, true, number(&Options::repeat, -1, 65535, "a number -1 ... 65535")},
      {"ntsc", 0, false, flag(&Options::ntsc)},
      {"output", 'o', true, outputFile()},
      {"seconds", 0, true,
       number(&Options::seconds, std::nextafter(0.0, 1.0), MOST_SECONDS, "a number above 0 and up to 21600")},
      {"subsong", 0, true, number(&Options::subsong, 0, 255, "a number 0 ... 255")},
      {"quality", 0, true, number(&Options::quality, 0, 1, "0 or 1")},
      {"stereo", 0, true, number(&Options::stereo, 0.0, 1.0, "a number 0 ... 1")},
      {"volume", 0, true, number(&Options::volume, 0.0, 1.0, "a number 0 ... 1")},
      {"force", 0, true, number(&Options::force, 1, 99, "a number 1 ... 99")},
      {"buffer", 0, true, number(&Options::buffer, 2048, 65536, "a number 2048 ... 65536")},
      {"mute", 0, true, muteVoice()},
      {"model", 0, true, word(&Options::model, {{"a500", 0}, {"a1200", 1}})},
      {"filter", 0, true, word(&Options::filter, {{"auto", 0}, {"on", 1}, {"off", -1}})},
  };
  return table;
}

// Only the full name matches; a shortened form such as "--out" is unknown.
const OptionSpec* findLong(const std::string& name) {
  for (const OptionSpec& spec : optionTable())
    if (name == spec.name) return &spec;
  return nullptr;
}

const OptionSpec* findShort(char letter) {
  for (const OptionSpec& spec : optionTable())
    if (spec.letter && letter == spec.letter) return &spec;
  return nullptr;
}

// Walks the arguments; each step takes one argument (and the value that may follow it).
class Scanner {
 public:
  // Leaves out the program name. With argc 0 the max makes the range empty instead of letting its
  // end fall before its start.
  Scanner(int argc, const char* const* argv) : args(argv + 1, argv + std::max(argc, 1)) {}

  std::string run(Options& o) {
    bool optionsEnded = false;
    for (next = 0; next < args.size();) {
      // next moves on before the argument is handled, so it already points at a possible value
      // when withFollowingValue looks there.
      const std::string arg = args[next++];
      std::string error;
      // An empty argument counts as a FILE: its arg[0] is the terminating zero, not a dash.
      if (optionsEnded || arg == "-" || arg[0] != '-')
        o.files.push_back(arg);
      else if (arg == "--")
        optionsEnded = true;
      else if (arg[1] == '-')
        error = longOption(o, arg);
      else
        error = shortOptions(o, arg);
      if (!error.empty()) return error;
    }
    return "";
  }

 private:
  std::string longOption(Options& o, const std::string& arg) {
    // Splits at the first equals sign only, so "--output=a=b.wav" gives the value "a=b.wav".
    // Without one, substr takes the whole argument as the name.
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionSpec* spec = findLong(name.substr(2));
    if (!spec) return "unknown option " + name;
    if (!spec->takesValue) {
      // The presence of the sign is what counts, so "--loop=" is refused too.
      if (equals != std::string::npos) return name + " takes no value";
      return spec->apply(o, name, "");
    }
    if (equals != std::string::npos) return spec->apply(o, name, arg.substr(equals + 1));
    return withFollowingValue(o, *spec, name);
  }

  std::string shortOptions(Options& o, const std::string& arg) {
    for (size_t i = 1; i < arg.size(); ++i) {
      const std::string name = std::string("-") + arg[i];
      const OptionSpec* spec = findShort(arg[i]);
      if (!spec) return "unknown option " + name;
      if (!spec->takesValue) {
        if (std::string error = spec->apply(o, name, ""); !error.empty()) return error;
        continue;
      }
      // The rest of the argument is the value, whatever its letters: "-io out.wav" sets info and
      // then takes the next argument, while "-oi" writes to a file named i.
      if (i + 1 < arg.size()) return spec->apply(o, name, arg.substr(i + 1));
      return withFollowingValue(o, *spec, name);
    }
    return "";
  }

  std::string withFollowingValue(Options& o, const OptionSpec& spec, const std::string& name) {
    if (next >= args.size()) return name + " needs a value";
    // The value is taken even if it starts with a dash, which is what lets "--repeat -1" and "-o
    // -" work.
    return spec.apply(o, name, args[next++]);
  }

  std::vector<std::string> args;
  // Index of the first argument not yet used up, shared by run and withFollowingValue.
  size_t next = 0;
};

}  // namespace

std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error) {
  Options o;
  // Success assigns an empty string, which clears any text the caller left in error. An error
  // anywhere also wins over --help or --version given earlier.
  error = Scanner(argc, argv).run(o);
  // These checks wait until all arguments are read, so the order of the options doesn't matter. No
  // FILE at all passes.
  if (error.empty() && !o.output.empty() && o.files.size() > 1)
    error = "--output takes exactly one FILE, not " + std::to_string(o.files.size());
  if (error.empty() && o.loop && !o.output.empty() && !o.seconds)
    error = "--loop with --output needs --seconds";
  // Endless repeating needs a time limit when rendering, just like --loop. Testing for -1 is
  // enough, as the table admits no lower number.
  if (error.empty() && o.repeat == -1 && !o.output.empty() && !o.seconds)
    error = "--repeat -1 with --output needs --seconds";
  if (error.empty() && o.json && !o.info) error = "--json goes with --info";
  if (!error.empty()) return std::nullopt;
  return o;
}

}  // namespace trackplay::cli
