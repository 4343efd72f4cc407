#include "trackplay/Module.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "trackplay/FileLoader.h"
#include "trackplay/api/BlockSource.h"
#include "trackplay/api/Catalogue.h"
#include "trackplay/api/PcStage.h"
#include "trackplay/core/Amiga.h"
#include "trackplay/zip/ZipFile.h"

namespace trackplay {

namespace {

using api::BlockSource;
using api::Catalogue;
using api::PcStage;

[[noreturn]] void fail(ModuleError::Code code, const std::string& message) {
  throw ModuleError(code, message);
}

std::string text(double value) {
  char out[32];
  std::snprintf(out, sizeof out, "%.10g", value);
  return out;
}

// Values outside low ... high, and NaN, are refused with the range.
void requireRange(const char* what, double value, double low, double high) {
  if (!(value >= low && value <= high))
    fail(ModuleError::OUT_OF_RANGE,
         std::string(what) + " takes " + text(low) + " ... " + text(high) + ", not " + text(value));
}

// A whole decimal number, or nothing.
std::optional<int> wholeNumber(const std::string& value) {
  int n = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, n);
  if (value.empty() || error != std::errc() || stop != end) return std::nullopt;
  return n;
}

// The family names of the formats that carry a tag, by the base index of their names.
std::string familyOf(int base) {
  switch (base) {
    case FileLoader::FASTTRACKER:
      return "FastTracker II XM";
    case FileLoader::NOISETRACKER:
    case FileLoader::PROTRACKER:
      return "31-sample MOD";
    case FileLoader::HISMASTER:
      return "His Master's NoiseTracker";
    case FileLoader::SOUNDFX:
      return "SoundFX";
    case FileLoader::DELTAMUSIC:
      return "Delta Music";
    case FileLoader::BPSOUNDMON:
      return "BP SoundMon";
    case FileLoader::FUTURECOMP:
      return "Future Composer";
    case FileLoader::DIGITALMUG:
      return "Digital Mugician";
    case FileLoader::SIDMON:
      return "SidMon";
    default:
      return "";
  }
}

std::vector<uint8_t> copyOf(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  return data ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
}

// One name a line.
std::string lines(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return text;
}

int16_t pcmValue(const uint8_t* at) { return static_cast<int16_t>(at[0] | at[1] << 8); }

void requireBuffer(const void* buffer) {
  if (!buffer) fail(ModuleError::OUT_OF_RANGE, "no buffer to read into");
}

// Where a row starts in a pass: the first frame of its first tick.
struct RowStart {
  long long frame;
  int order;
  int row;
};

bool sameRow(const RowStart& a, const RowStart& b) { return a.order == b.order && a.row == b.row; }

// One pass of a subsong with the timing settings in force: its length (-1: longer than the longest
// pass) and where each row starts, in the order they are played.
struct Pass {
  long long frames = -1;
  std::vector<RowStart> rows;
};

// The rows started last, for telling where the frame read next stands: the engine runs ahead of the
// reader by as much as a block. Fixed in size, since the ticks are noted while the song is read.
class RecentRows {
 public:
  void clear() { count = 0; }
  // A row (or order position) may start: noted when it is another than the last.
  void tick(const RowStart& start) {
    if (count > 0 && sameRow(at(count - 1), start)) return;
    rows[static_cast<size_t>(count % SIZE)] = start;
    ++count;
  }
  // The row that frame lies in, as far as the rows noted tell: the oldest one kept when they all start
  // later; nothing when none has been noted.
  const RowStart* rowAt(long long frame) const {
    if (count == 0) return nullptr;
    const long long oldest = count > SIZE ? count - SIZE : 0;
    long long i = count - 1;
    while (i > oldest && at(i).frame > frame) --i;
    return &at(i);
  }

 private:
  // Rows as short as a tick of the fastest tempo still fit a block's worth many times over.
  static constexpr long long SIZE = 256;
  const RowStart& at(long long i) const { return rows[static_cast<size_t>(i % SIZE)]; }

  std::array<RowStart, SIZE> rows{};
  long long count = 0;
};

}  // namespace

class Module::Impl {
 public:
  Impl(const void* data, size_t size);
  ~Impl() { player->stop(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  template <class Copy>
  size_t read(size_t frames, Copy copy);
  // Moves so that the next frame read is frame target of a render from the start; returns the frame
  // reached, short of target when the song ends first.
  long long seekFrames(long long target);
  // Applies change, then puts the song where it stood in seconds, as if the change had been made
  // before its start: for settings that the engine takes only at a playback's start.
  template <class Change>
  void keepingPosition(Change change);
  // Forgets the passes found, when a setting that changes the song's timing has changed.
  void retimed() { std::fill(passes.begin(), passes.end(), std::nullopt); }
  const Pass& pass();
  // Starts the selected subsong again from its start.
  void restart();

  long long framesOf(double seconds) const { return std::llround(seconds * rate); }
  double secondsOf(long long frames) const { return static_cast<double>(frames) / rate; }
  bool isPc() const { return player->hardware->hasAccuratePath(); }

  std::vector<std::string> ctlKeys() const;
  std::string ctl(const std::string& key) const;
  void ctl(const std::string& key, const std::string& value);
  std::vector<std::string> metadataKeys() const;
  std::string metadata(const std::string& key) const;

  int rate = DEFAULT_RATE_HZ;
  FileLoader loader;
  std::shared_ptr<CorePlayer> player;
  std::shared_ptr<BlockSource> source;
  Catalogue catalogue;
  PcStage stage;
  Amiga* amiga = nullptr;  // the mixer, on the Amiga formats
  int selected = 0;
  int repeatCount = 0;
  int ntsc = 0;
  double separation = 1;
  double gainFactor = 1;
  std::vector<bool> mutes;
  long long framesRead = 0;  // since the start of the song
  RecentRows recent;

 private:
  // trackplay: blocks beyond this hold more than a second even at the highest rate, and no output asks
  // for them.
  static constexpr int MOST_BLOCK_FRAMES = 65536;

  // A setting by key: where it applies, its value as text, and setting it (false: a value it does not
  // take, which values lists).
  struct Ctl {
    const char* key;
    bool (Impl::*applies)() const;
    std::string (Impl::*get)() const;
    bool (Impl::*set)(const std::string&);
    const char* values;
  };
  static const Ctl CTLS[];
  const Ctl& findCtl(const std::string& key) const;

  void start();
  // Notes where rows start from the engine's ticks: into rows, or into the rows read lately when it
  // is null.
  void observeTicks(std::vector<RowStart>* rows);
  // The current block's frames not yet read; the engine's next block when they are all read; 0 at the
  // song's end.
  int available();
  long long skipFrames(long long frames);
  Pass scanPass();

  bool always() const { return true; }
  bool onAmiga() const { return amiga != nullptr; }
  bool hasVariants() const;
  std::string interpolation() const { return std::to_string(player->quality); }
  bool interpolation(const std::string& value);
  std::string variant() const { return std::to_string(player->version); }
  bool variant(const std::string& value);
  std::string blockFrames() const { return std::to_string(player->hardware->bufferSize()); }
  bool blockFrames(const std::string& value);
  std::string model() const { return amiga->model == Amiga::MODEL_A500 ? "a500" : "a1200"; }
  bool model(const std::string& value);
  std::string ledFilter() const;
  bool ledFilter(const std::string& value);
  std::string ntscClock() const { return std::to_string(ntsc); }
  bool ntscClock(const std::string& value);

  std::string message() const;

  std::vector<std::optional<Pass>> passes;  // per subsong, found when first asked for
  bool ended = false;                       // the song has played out: the player has stopped itself
  bool rowEnded = true;  // the tick before ended a row (the song's first row starts at its first tick)
};

Module::Impl::Impl(const void* data, size_t size) {
  if (!data && size) fail(ModuleError::OUT_OF_RANGE, "no bytes given, but a size of " + std::to_string(size));
  ByteStream bytes(copyOf(data, size));
  try {
    player = bytes.length() < 4 ? nullptr : loader.load(bytes);
  } catch (const EndOfDataError&) {
    fail(ModuleError::DAMAGED, "the module is cut short (end of data)");
  } catch (const std::runtime_error& e) {
    fail(ModuleError::DAMAGED, e.what());  // the archive's or the inflater's own message
  }
  if (!player) fail(ModuleError::NOT_A_MODULE, "not a module format trackplay plays");
  player->loopSong = 0;
  amiga = dynamic_cast<Amiga*>(player->hardware.get());
  source = std::make_shared<BlockSource>(*player);
  catalogue = Catalogue::of(*player);
  mutes.assign(static_cast<size_t>(std::max(player->channels, 0)), false);
  passes.resize(catalogue.songSlots.size());
  observeTicks(nullptr);
  start();
}

void Module::Impl::observeTicks(std::vector<RowStart>* rows) {
  player->hardware->onTick([this, rows](long long frame) {
    // The replayers with rows count a row's ticks from 0, and move on to the next row at the end of its
    // last tick (some name it at once, others when it starts): a row starts on the tick after the count
    // has gone back to 0, and the tick itself names it. The others are taken where they name a new
    // order position.
    const bool rowed = player->songRow() >= 0;
    const bool begins = !rowed || rowEnded;
    rowEnded = player->tick == 0;
    if (!begins) return;
    const RowStart start{frame, player->songPosition(), player->songRow()};
    if (!rows)
      recent.tick(start);
    else if (rows->empty() || !sameRow(rows->back(), start))
      rows->push_back(start);
  });
}

void Module::Impl::start() {
  rowEnded = true;
  player->playSong = catalogue.songSlots[static_cast<size_t>(selected)];
  player->play(source);
  source->reserve(player->hardware->bufferSize());
  ended = false;
}

void Module::Impl::restart() {
  if (player->isPlaying()) player->stop();
  source->drop();
  recent.clear();
  framesRead = 0;
  start();
}

int Module::Impl::available() {
  if (const int left = source->left()) return left;
  if (ended) return 0;
  const int frames = source->pull();
  if (frames == 0) {
    ended = true;
    return 0;
  }
  if (isPc() && !stage.neutral()) stage.apply(source->floats(), source->pcm(), frames);
  return frames;
}

template <class Copy>
size_t Module::Impl::read(size_t frames, Copy copy) {
  size_t done = 0;
  while (done < frames) {
    const int left = available();
    if (left == 0) break;
    const int n = static_cast<int>(std::min(static_cast<size_t>(left), frames - done));
    copy(done, source->floats(), source->pcm(), n);
    source->take(n);
    done += static_cast<size_t>(n);
  }
  framesRead += static_cast<long long>(done);
  return done;
}

long long Module::Impl::skipFrames(long long frames) {
  const long long inBlock = std::min<long long>(source->left(), frames);
  source->take(static_cast<int>(inBlock));
  if (inBlock == frames || ended) return inBlock;
  // The engine runs the song on from the end of the block taken; the next pull starts where it stops.
  return inBlock + player->hardware->skip(frames - inBlock);
}

long long Module::Impl::seekFrames(long long target) {
  if (target < framesRead || ended) restart();
  framesRead += skipFrames(target - framesRead);
  // The block from here is mixed at once, so that the tick starting here has named its row.
  available();
  return framesRead;
}

template <class Change>
void Module::Impl::keepingPosition(Change change) {
  const double seconds = secondsOf(framesRead);
  change();
  restart();
  seekFrames(framesOf(seconds));
}

Pass Module::Impl::scanPass() {
  const long long kept = framesRead;
  player->hardware->repeats(0);
  restart();
  Pass found;
  observeTicks(&found.rows);
  const long long cap = framesOf(LONGEST_PASS_SECONDS);
  const long long ran = skipFrames(cap);
  if (ran < cap) found.frames = ran;
  observeTicks(nullptr);
  player->hardware->repeats(repeatCount);
  restart();
  seekFrames(kept);
  return found;
}

const Pass& Module::Impl::pass() {
  std::optional<Pass>& slot = passes[static_cast<size_t>(selected)];
  if (!slot) slot = scanPass();
  return *slot;
}

// --- Settings by key.

const Module::Impl::Ctl Module::Impl::CTLS[] = {
    {"interpolation", &Impl::isPc, &Impl::interpolation, &Impl::interpolation, "0 or 1"},
    {"variant", &Impl::hasVariants, &Impl::variant, &Impl::variant, "a variant of the format, 1 ... 99"},
    {"block_frames", &Impl::always, &Impl::blockFrames, &Impl::blockFrames, "2048 ... 65536"},
    {"amiga.model", &Impl::onAmiga, &Impl::model, &Impl::model, "a500 or a1200"},
    {"amiga.led_filter", &Impl::onAmiga, &Impl::ledFilter, &Impl::ledFilter, "auto, on or off"},
    {"amiga.ntsc", &Impl::onAmiga, &Impl::ntscClock, &Impl::ntscClock, "0 or 1"},
};

const Module::Impl::Ctl& Module::Impl::findCtl(const std::string& key) const {
  for (const Ctl& c : CTLS)
    if (key == c.key && (this->*c.applies)()) return c;
  fail(ModuleError::UNKNOWN_KEY, "no setting \"" + key + "\" for " + loader.tracker());
}

std::vector<std::string> Module::Impl::ctlKeys() const {
  std::vector<std::string> keys;
  for (const Ctl& c : CTLS)
    if ((this->*c.applies)()) keys.emplace_back(c.key);
  return keys;
}

std::string Module::Impl::ctl(const std::string& key) const { return (this->*findCtl(key).get)(); }

void Module::Impl::ctl(const std::string& key, const std::string& value) {
  const Ctl& c = findCtl(key);
  if (!(this->*c.set)(value))
    fail(ModuleError::OUT_OF_RANGE, key + " takes " + c.values + ", not \"" + value + "\"");
}

// The formats whose replayers play several trackers' variants (force).
bool Module::Impl::hasVariants() const {
  return loader.index == FileLoader::SOUNDTRACKER || loader.index == FileLoader::NOISETRACKER ||
         loader.index == FileLoader::PROTRACKER || loader.index == FileLoader::SOUNDFX;
}

bool Module::Impl::interpolation(const std::string& value) {
  const std::optional<int> on = wholeNumber(value);
  if (!on || (*on != 0 && *on != 1)) return false;
  // The engine takes its path when a playback starts.
  keepingPosition([&] { player->quality = *on; });
  return true;
}

bool Module::Impl::variant(const std::string& value) {
  const std::optional<int> wanted = wholeNumber(value);
  if (!wanted || *wanted < 1 || *wanted > 99) return false;
  const int before = player->version;
  player->force(*wanted);
  if (!player->version) {
    player->force(before);
    return false;
  }
  keepingPosition([] {});
  retimed();
  return true;
}

bool Module::Impl::blockFrames(const std::string& value) {
  const std::optional<int> frames = wholeNumber(value);
  if (!frames || *frames < CoreMixer::MIN_BUFFER_SIZE || *frames > MOST_BLOCK_FRAMES) return false;
  keepingPosition([&] { player->hardware->bufferSize(*frames); });
  return true;
}

bool Module::Impl::model(const std::string& value) {
  if (value != "a500" && value != "a1200") return false;
  amiga->model = value == "a500" ? Amiga::MODEL_A500 : Amiga::MODEL_A1200;
  return true;
}

std::string Module::Impl::ledFilter() const {
  switch (amiga->filter.forced) {
    case AmigaFilter::AUTOMATIC:
      return "auto";
    case AmigaFilter::FORCE_ON:
      return "on";
    default:
      return "off";
  }
}

bool Module::Impl::ledFilter(const std::string& value) {
  if (value != "auto" && value != "on" && value != "off") return false;
  amiga->filter.forced = value == "auto" ? AmigaFilter::AUTOMATIC
                         : value == "on" ? AmigaFilter::FORCE_ON
                                         : AmigaFilter::FORCE_OFF;
  return true;
}

bool Module::Impl::ntscClock(const std::string& value) {
  const std::optional<int> on = wholeNumber(value);
  if (!on || (*on != 0 && *on != 1)) return false;
  keepingPosition([&] {
    ntsc = *on;
    player->ntsc(ntsc);
  });
  retimed();
  return true;
}

// --- Metadata by key.

std::string Module::Impl::message() const { return lines(catalogue.samples) + lines(catalogue.instruments); }

std::vector<std::string> Module::Impl::metadataKeys() const {
  return {"format",           "title",         "message",     "voices",   "orders",
          "patterns",         "samples",       "instruments", "subsongs", "sample_names",
          "instrument_names", "subsong_names", "writer"};
}

std::string Module::Impl::metadata(const std::string& key) const {
  if (key == "format") return loader.tracker();
  if (key == "writer") return loader.writer();
  if (key == "title") return player->title;
  if (key == "message") return message();
  if (key == "voices") return std::to_string(player->channels);
  if (key == "orders") return std::to_string(player->songLength());
  if (key == "patterns") return std::to_string(catalogue.patterns);
  if (key == "samples") return std::to_string(player->sampleCount());
  if (key == "instruments") return std::to_string(player->instrumentCount());
  if (key == "subsongs") return std::to_string(catalogue.songSlots.size());
  if (key == "sample_names") return lines(catalogue.samples);
  if (key == "instrument_names") return lines(catalogue.instruments);
  if (key == "subsong_names") return lines(catalogue.songNames);
  fail(ModuleError::UNKNOWN_KEY, "no metadata \"" + key + "\"");
}

// --- Module.

Module::Module(const void* data, std::size_t size) : impl(std::make_unique<Impl>(data, size)) {}
Module::Module(const std::vector<std::uint8_t>& bytes) : Module(bytes.data(), bytes.size()) {}
Module::~Module() = default;
Module::Module(Module&&) noexcept = default;
Module& Module::operator=(Module&&) noexcept = default;

Module::HeaderProbe Module::probeHeader(const void* data, std::size_t size, long long fileSize) {
  if (!data) size = 0;
  const size_t given = std::min(size, PROBE_HEADER_BYTES);
  const long long length = std::max(fileSize, static_cast<long long>(size));
  ByteStream header(copyOf(data, given));
  HeaderProbe probe;
  if (ZipFile::isArchive(header)) {
    probe.verdict = HeaderVerdict::POSSIBLE;
    return probe;
  }
  const FileLoader::HeaderMatch match = FileLoader::matchHeader(header, length);
  if (match.base >= 0) {
    probe.verdict = HeaderVerdict::LIKELY;
    probe.family = familyOf(match.base);
  } else if (match.needMore || (given < 4 && length > static_cast<long long>(given))) {
    probe.verdict = HeaderVerdict::NEED_MORE;
  } else if (match.untaggedFits) {
    probe.verdict = HeaderVerdict::POSSIBLE;
  }
  return probe;
}

std::string Module::probe(const void* data, std::size_t size) {
  try {
    ByteStream bytes(copyOf(data, size));
    if (bytes.length() < 4) return "";
    FileLoader loader;
    return loader.load(bytes) ? loader.tracker() : "";
  } catch (...) {
    return "";  // a damaged module or archive: nothing plays it
  }
}

void Module::rateHz(int hz) {
  requireRange("the rate in Hz", hz, MIN_RATE_HZ, MAX_RATE_HZ);
  if (hz == impl->rate) return;
  impl->keepingPosition([&] {
    impl->rate = hz;
    impl->player->hardware->rate(hz);
  });
  impl->retimed();
}

int Module::rateHz() const { return impl->rate; }

std::size_t Module::read(float* interleaved, std::size_t frames) {
  requireBuffer(interleaved);
  impl->source->sixteenBit(false);
  return impl->read(frames, [interleaved](size_t at, const float* floats, const uint8_t*, int n) {
    std::copy(floats, floats + 2 * n, interleaved + 2 * at);
  });
}

std::size_t Module::read(std::int16_t* interleaved, std::size_t frames) {
  requireBuffer(interleaved);
  impl->source->sixteenBit(true);
  return impl->read(frames, [interleaved](size_t at, const float*, const uint8_t* pcm, int n) {
    for (int i = 0; i < 2 * n; ++i) interleaved[2 * at + static_cast<size_t>(i)] = pcmValue(pcm + 2 * i);
  });
}

std::size_t Module::read(float* left, float* right, std::size_t frames) {
  requireBuffer(left);
  requireBuffer(right);
  impl->source->sixteenBit(false);
  return impl->read(frames, [left, right](size_t at, const float* floats, const uint8_t*, int n) {
    for (int i = 0; i < n; ++i) {
      left[at + static_cast<size_t>(i)] = floats[2 * i];
      right[at + static_cast<size_t>(i)] = floats[2 * i + 1];
    }
  });
}

std::size_t Module::read(std::int16_t* left, std::int16_t* right, std::size_t frames) {
  requireBuffer(left);
  requireBuffer(right);
  impl->source->sixteenBit(true);
  return impl->read(frames, [left, right](size_t at, const float*, const uint8_t* pcm, int n) {
    for (int i = 0; i < n; ++i) {
      left[at + static_cast<size_t>(i)] = pcmValue(pcm + 4 * i);
      right[at + static_cast<size_t>(i)] = pcmValue(pcm + 4 * i + 2);
    }
  });
}

double Module::durationSeconds() {
  const long long frames = impl->pass().frames;
  return frames < 0 ? -1.0 : impl->secondsOf(frames);
}

double Module::positionSeconds() const { return impl->secondsOf(impl->framesRead); }

double Module::seekSeconds(double seconds) {
  if (!(seconds >= 0 && std::isfinite(seconds)))
    fail(ModuleError::OUT_OF_RANGE, "a seek takes a time of 0 seconds or more, not " + text(seconds));
  const long long target = impl->framesOf(seconds);
  if (impl->seekFrames(target) < target)
    fail(ModuleError::PAST_END,
         "the song ends at " + text(positionSeconds()) + " s, before " + text(seconds) + " s");
  return positionSeconds();
}

double Module::seekOrder(int order, int row) {
  if (impl->player->songLength() <= 0) fail(ModuleError::NOT_APPLICABLE, format() + " has no order list");
  const bool rowed = impl->player->songRow() >= 0;
  for (const RowStart& start : impl->pass().rows) {
    if (start.order == order && (rowed ? start.row == row : row == 0)) {
      impl->seekFrames(start.frame);
      return positionSeconds();
    }
  }
  fail(ModuleError::OUT_OF_RANGE, "order position " + std::to_string(order) + " row " + std::to_string(row) +
                                      " is not played in a pass of the song");
}

int Module::orderPosition() const {
  const RowStart* at = impl->recent.rowAt(impl->framesRead);
  return at ? at->order : 0;
}

int Module::row() const {
  const RowStart* at = impl->recent.rowAt(impl->framesRead);
  return at ? at->row : impl->player->songRow() < 0 ? -1 : 0;
}

int Module::subsongs() const { return static_cast<int>(impl->catalogue.songSlots.size()); }
int Module::subsong() const { return impl->selected; }

void Module::subsong(int index) {
  requireRange("the subsong", index, 0, subsongs() - 1);
  impl->selected = index;
  impl->restart();
}

std::vector<std::string> Module::subsongNames() const { return impl->catalogue.songNames; }

void Module::repeats(int count) {
  if (count < REPEAT_FOREVER)
    fail(ModuleError::OUT_OF_RANGE, "repeats take -1 (for ever) or more, not " + std::to_string(count));
  impl->repeatCount = count;
  impl->player->hardware->repeats(count);
}

int Module::repeats() const { return impl->repeatCount; }

void Module::stereoSeparation(double separation) {
  requireRange("the stereo separation", separation, 0, 1);
  impl->separation = separation;
  if (impl->isPc())
    impl->stage.separation = separation;
  else
    impl->player->stereo(separation);
}

double Module::stereoSeparation() const { return impl->separation; }

void Module::gain(double factor) {
  requireRange("the gain", factor, 0, 1);
  impl->gainFactor = factor;
  if (impl->isPc())
    impl->stage.gain = factor;
  else
    impl->player->volume(factor);
}

double Module::gain() const { return impl->gainFactor; }

void Module::tempoFactor(double factor) {
  requireRange("the tempo factor", factor, MIN_FACTOR, MAX_FACTOR);
  impl->player->hardware->tempoFactor(factor);
  impl->retimed();
}

double Module::tempoFactor() const { return impl->player->hardware->tempoFactor(); }

void Module::pitchFactor(double factor) {
  requireRange("the pitch factor", factor, MIN_FACTOR, MAX_FACTOR);
  impl->player->hardware->pitchFactor(factor);
}

double Module::pitchFactor() const { return impl->player->hardware->pitchFactor(); }

void Module::mute(int voice, bool muted) {
  requireRange("the voice", voice, 0, voices() - 1);
  if (impl->mutes[static_cast<size_t>(voice)] == muted) return;
  impl->player->toggle(voice);
  impl->mutes[static_cast<size_t>(voice)] = muted;
}

bool Module::muted(int voice) const {
  requireRange("the voice", voice, 0, voices() - 1);
  return impl->mutes[static_cast<size_t>(voice)];
}

std::vector<std::string> Module::ctlKeys() const { return impl->ctlKeys(); }
std::string Module::ctl(const std::string& key) const { return impl->ctl(key); }
void Module::ctl(const std::string& key, const std::string& value) { impl->ctl(key, value); }

std::string Module::format() const { return impl->loader.tracker(); }
std::string Module::title() const { return impl->player->title; }
std::vector<std::string> Module::metadataKeys() const { return impl->metadataKeys(); }
std::string Module::metadata(const std::string& key) const { return impl->metadata(key); }
int Module::voices() const { return impl->player->channels; }
int Module::orders() const { return impl->player->songLength(); }
int Module::patterns() const { return impl->catalogue.patterns; }
int Module::samples() const { return impl->player->sampleCount(); }
int Module::instruments() const { return impl->player->instrumentCount(); }
std::vector<std::string> Module::sampleNames() const { return impl->catalogue.samples; }
std::vector<std::string> Module::instrumentNames() const { return impl->catalogue.instruments; }

int Module::speed() const { return api::speedOf(*impl->player); }

double Module::tempo() const {
  const double tick = impl->player->hardware->samplesTick;
  return tick > 0 ? 2.5 * OUTPUT_RATE / tick : 0;
}

}  // namespace trackplay
