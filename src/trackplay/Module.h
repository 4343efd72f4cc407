#pragma once

// trackplay::Module: a tracker module for a program to play. Open it from the file's bytes, set the
// output rate, and read frames into buffers of your own, on a thread of your own; seek, ask the
// duration, the position and the metadata. Usable from C++17; it includes nothing of the engine, so
// programs built against it keep working when the engine changes.
//
// One Module is used by one thread at a time; separate Modules may play on separate threads at once.
// Times are in seconds of output, frames are stereo frames at the rate set (rateHz).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trackplay {

// What every failing call of Module throws: the message says why in one line, the code what kind of
// failure it is (the C interface hands both on).
class ModuleError : public std::runtime_error {
 public:
  enum Code {
    NOT_A_MODULE = 1,  // no format trackplay plays takes the bytes
    DAMAGED,           // a module cut short, or a damaged ZIP archive
    OUT_OF_RANGE,      // a number outside the range its function documents (or not a number)
    PAST_END,          // a seek beyond the end of the song: the module stands at its end
    UNKNOWN_KEY,       // a metadata or ctl key the module does not have
    NOT_APPLICABLE,    // a setting or a seek that this module's format has no use for
  };
  ModuleError(Code code, const std::string& message) : std::runtime_error(message), kind(code) {}
  Code code() const noexcept { return kind; }

 private:
  Code kind;
};

class Module {
 public:
  static constexpr int MIN_RATE_HZ = 8000;
  static constexpr int MAX_RATE_HZ = 384000;
  static constexpr int DEFAULT_RATE_HZ = 44100;
  static constexpr double MIN_FACTOR = 0.25;
  static constexpr double MAX_FACTOR = 4.0;
  static constexpr int REPEAT_FOREVER = -1;
  // A pass that has not ended after this long is taken as never ending: its duration is unknown.
  static constexpr double LONGEST_PASS_SECONDS = 3600.0;
  // The header probe reads at most this many bytes from the start of a file.
  static constexpr std::size_t PROBE_HEADER_BYTES = 3072;

  // What the first bytes of a file say about it (probeHeader).
  enum class HeaderVerdict {
    NOT_MODULE,  // no format takes a file of this size with these bytes
    LIKELY,      // a format's tag stands where that format keeps it; family names the format
    POSSIBLE,    // no tag, but a format without one, or a ZIP archive, may hold a module: open to tell
    NEED_MORE,   // the tags lie beyond the bytes given: give PROBE_HEADER_BYTES, or the whole file
  };
  struct HeaderProbe {
    HeaderVerdict verdict = HeaderVerdict::NOT_MODULE;
    std::string family;  // with LIKELY: "FastTracker II XM", "31-sample MOD", "SidMon", ...
  };

  // Looks at the first size bytes of a file of fileSize bytes (fileSize below size: size is the whole
  // file) without reading the song. Never throws.
  static HeaderProbe probeHeader(const void* data, std::size_t size, long long fileSize = -1);
  // The format of a whole module's bytes, as format() names it after opening, or "" when no format
  // takes them. The song is read to tell (the trackers of one family differ in what their patterns
  // hold), but nothing is prepared for playing. Never throws.
  static std::string probe(const void* data, std::size_t size);

  // Opens a module from the bytes of its file, plain or zipped (the archive's first entry); the bytes
  // are copied. Throws ModuleError (NOT_A_MODULE, DAMAGED). The module stands at its start, rate
  // DEFAULT_RATE_HZ, subsong 0, no repeats.
  Module(const void* data, std::size_t size);
  explicit Module(const std::vector<std::uint8_t>& bytes);
  ~Module();
  Module(Module&&) noexcept;
  Module& operator=(Module&&) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // --- Output.

  // The output rate, MIN_RATE_HZ ... MAX_RATE_HZ (OUT_OF_RANGE otherwise). The song is mixed at that
  // rate, and lasts as long at every rate. Changing it keeps the position in seconds.
  void rateHz(int hz);
  int rateHz() const;

  // Write up to frames stereo frames and return how many were written: fewer only at the song's end,
  // and 0 from then on (until a seek). Interleaved (left, right, left, ...) or planar; float values
  // lie in -1 ... 1, 16-bit ones are those values times 32768 (below 0) or 32767, truncated toward
  // zero. Reading allocates no memory. Null buffers are OUT_OF_RANGE.
  std::size_t read(float* interleaved, std::size_t frames);
  std::size_t read(std::int16_t* interleaved, std::size_t frames);
  std::size_t read(float* left, float* right, std::size_t frames);
  std::size_t read(std::int16_t* left, std::int16_t* right, std::size_t frames);

  // --- Position and time.

  // One pass of the selected subsong, as if it played from its start with the settings now in force
  // (no repeats): seconds, or -1 when it does not end within LONGEST_PASS_SECONDS. Found by running the
  // song without mixing, once per subsong and timing setting; the position is kept.
  double durationSeconds();
  // Seconds of output from the start of the song to the next frame read.
  double positionSeconds() const;
  // Moves so that the next frames read are those a render from the start (with the settings now in
  // force) gives from seconds on, backwards as well as forwards. Returns the position reached. A time
  // beyond the song's end (with its repeats) leaves the module at the end and throws PAST_END; a
  // negative or non-finite time is OUT_OF_RANGE.
  double seekSeconds(double seconds);
  // Moves to where order position `order` first reaches `row` in a pass (row 0 where the format has
  // no rows). NOT_APPLICABLE for formats without an order list, OUT_OF_RANGE for a place the pass
  // never reaches. Returns the position reached in seconds.
  double seekOrder(int order, int row);
  // Where the next frame read stands in the song: the order position, and the row of its pattern
  // (-1 for formats without rows).
  int orderPosition() const;
  int row() const;

  // --- Subsongs and repeats.

  int subsongs() const;
  int subsong() const;
  // Selects subsong 0 ... subsongs() - 1 (OUT_OF_RANGE otherwise) and moves to its start.
  void subsong(int index);
  // The names of the subsongs, where the format stores them (else empty strings), one per subsong.
  std::vector<std::string> subsongNames() const;
  // How often the song plays on after its end: 0 one pass and it ends, n that many passes more,
  // REPEAT_FOREVER never ending. Values below -1 are OUT_OF_RANGE. Takes effect at once.
  void repeats(int count);
  int repeats() const;

  // --- Settings. Each takes effect from the next block the engine mixes: the frames it has mixed
  // ahead of the reader (at most block_frames, see ctl) keep what they were mixed with.

  // Stereo separation 0 (mono) ... 1 (as the format pans its voices, the default).
  void stereoSeparation(double separation);
  double stereoSeparation() const;
  // Master gain 0 (silence) ... 1 (the default: full scale).
  void gain(double factor);
  double gain() const;
  // Ticks last 1 / factor as long (1: the song's own tempo); MIN_FACTOR ... MAX_FACTOR.
  void tempoFactor(double factor);
  double tempoFactor() const;
  // Every voice plays factor times as fast (1: the song's own pitch); MIN_FACTOR ... MAX_FACTOR.
  void pitchFactor(double factor);
  double pitchFactor() const;
  // Mutes or unmutes voice 0 ... voices() - 1 (OUT_OF_RANGE otherwise).
  void mute(int voice, bool muted);
  bool muted(int voice) const;

  // The settings that only some formats have, as text keys and values, for settings that need no
  // function of their own. ctlKeys() lists the keys this module has:
  //   "interpolation"     PC formats: "1" linear interpolation with click-free ramps (default), "0" none
  //   "amiga.model"       Amiga formats: "a1200" (default) or "a500" (the A500's fixed low-pass filter)
  //   "amiga.led_filter"  Amiga formats: "off" (default), "on", or "auto" (as the song switches it)
  //   "amiga.ntsc"        Amiga formats: "0" PAL (default) or "1" NTSC clock and timing
  // Setting a key the module lacks is UNKNOWN_KEY, a value it does not take OUT_OF_RANGE. Settings
  // that change the song's timing (interpolation, amiga.ntsc) keep the position in seconds.
  std::vector<std::string> ctlKeys() const;
  std::string ctl(const std::string& key) const;
  void ctl(const std::string& key, const std::string& value);

  // --- What the module holds.

  // The format as named by the trackers' own names ("ProTracker 1.2/2.0", "FastTracker II", ...).
  std::string format() const;
  std::string title() const;
  // Text metadata by key; metadataKeys() lists them: "format", "writer" (the program that wrote the
  // file, where the file names one the format's name does not already say; else ""), "title",
  // "message" (the sample and instrument names, one a line: the formats keep no other message, and
  // the trackers' users write theirs there), the counts "voices", "orders", "patterns", "samples",
  // "instruments", "subsongs" as decimal numbers, and "sample_names", "instrument_names",
  // "subsong_names" one a line. Other keys are UNKNOWN_KEY.
  std::vector<std::string> metadataKeys() const;
  std::string metadata(const std::string& key) const;
  int voices() const;
  // Positions in the order list (0 for formats without one), patterns, samples and instruments the
  // module holds (0 where the format has no such thing).
  int orders() const;
  int patterns() const;
  int samples() const;
  int instruments() const;
  // The names of the samples and instruments, one per sample or instrument slot (empty slots as "").
  std::vector<std::string> sampleNames() const;
  std::vector<std::string> instrumentNames() const;
  // The speed in force (ticks per row) and the tempo as trackers count it: 2.5 times the ticks per
  // second (125 is 50 ticks a second), at the song's own tempo.
  int speed() const;
  double tempo() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace trackplay
