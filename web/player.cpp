// The module player page's program: trackplay::Module behind the few C functions that
// player-page.js calls. The page owns the sound: its Web Audio node asks for a block whenever the
// browser needs one, at the AudioContext's own rate, and takes it from two planar buffers here. One
// module at a time, opened twice: one copy plays, the other renders the song silently to memory, a
// slice at a time, to show how fast the library renders.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "camerino/Musica.h"
#include "trackplay/Module.h"

namespace {

using trackplay::Module;

// The largest block a Web Audio script node asks for.
constexpr std::size_t MAX_BLOCK_FRAMES = 16384;
// The silent render reads this many frames at a time between looks at the clock.
constexpr std::size_t MEASURE_FRAMES = 4096;

// The silent render that times the library.
struct Measure {
  Module song;
  std::vector<float> scratch = std::vector<float>(2 * MEASURE_FRAMES);
  long long frames = 0;
  double wallMs = 0;  // time spent rendering
  bool done = false;

  explicit Measure(Module&& opened) : song(std::move(opened)) {}

  // Renders for about budgetMs of wall-clock time; true once the song has ended or has played for
  // as long as a song that never ends is given.
  bool step(double budgetMs) {
    const double began = emscripten_get_now();
    const auto limit = static_cast<long long>(Module::LONGEST_PASS_SECONDS * song.rateHz());
    while (!done && emscripten_get_now() - began < budgetMs) {
      const std::size_t read = song.read(scratch.data(), MEASURE_FRAMES);
      frames += static_cast<long long>(read);
      done = read == 0 || frames >= limit;
    }
    wallMs += emscripten_get_now() - began;
    return done;
  }
  double renderedSeconds() const { return static_cast<double>(frames) / song.rateHz(); }
};

struct Page {
  std::vector<uint8_t> bytes;
  std::string error;
  std::string text;  // the last string handed to the page, alive until the next one
  std::optional<Module> song;
  std::optional<Measure> measure;
  std::vector<float> left = std::vector<float>(MAX_BLOCK_FRAMES);
  std::vector<float> right = std::vector<float>(MAX_BLOCK_FRAMES);
};

Page& page() {
  static Page shared;
  return shared;
}

Module* playing() { return page().song ? &*page().song : nullptr; }

// Opens the bytes twice at the page's output rate; false with the library's reason when it will not.
bool open(int rateHz) {
  Page& p = page();
  p.song.reset();
  p.measure.reset();
  p.error.clear();
  try {
    Module song(p.bytes);
    Module silent(p.bytes);
    song.rateHz(rateHz);
    silent.rateHz(rateHz);
    p.song.emplace(std::move(song));
    p.measure.emplace(std::move(silent));
  } catch (const std::exception& e) {
    p.error = e.what();
    return false;
  }
  return true;
}

const char* handOver(std::string text) {
  page().text = std::move(text);
  return page().text.c_str();
}

}  // namespace

extern "C" {

// Where the page writes a file of `size` bytes before calling player_load.
EMSCRIPTEN_KEEPALIVE uint8_t* player_buffer(int size) {
  page().bytes.assign(static_cast<size_t>(size > 0 ? size : 0), 0);
  return page().bytes.data();
}

// 1 when the library opened the buffer's module to play at rateHz, else 0 and player_error says why.
EMSCRIPTEN_KEEPALIVE int player_load(int rateHz) { return open(rateHz) ? 1 : 0; }

// Opens the game's own song.
EMSCRIPTEN_KEEPALIVE int player_load_song(int rateHz) {
  page().bytes.assign(camerino::musicaData(), camerino::musicaData() + camerino::musicaSize());
  return open(rateHz) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* player_error() { return page().error.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* player_format() { return handOver(playing() ? playing()->format() : ""); }
EMSCRIPTEN_KEEPALIVE const char* player_title() { return handOver(playing() ? playing()->title() : ""); }
EMSCRIPTEN_KEEPALIVE int player_voices() { return playing() ? playing()->voices() : 0; }
EMSCRIPTEN_KEEPALIVE int player_rate() { return playing() ? playing()->rateHz() : 0; }

// One pass in seconds; -1 when the song does not end within Module::LONGEST_PASS_SECONDS.
EMSCRIPTEN_KEEPALIVE double player_duration() { return playing() ? playing()->durationSeconds() : -1; }

// Renders the timing copy for about budgetMs; 1 once it is done.
EMSCRIPTEN_KEEPALIVE int player_measure(double budgetMs) {
  return page().measure && page().measure->step(budgetMs) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE double player_rendered_seconds() {
  return page().measure ? page().measure->renderedSeconds() : 0;
}
EMSCRIPTEN_KEEPALIVE double player_render_wall_ms() { return page().measure ? page().measure->wallMs : 0; }

// The buffers player_read fills, MAX_BLOCK_FRAMES floats each; they stay where they are.
EMSCRIPTEN_KEEPALIVE float* player_left() { return page().left.data(); }
EMSCRIPTEN_KEEPALIVE float* player_right() { return page().right.data(); }

// The next frames of the song (at most MAX_BLOCK_FRAMES) into the buffers; fewer at the song's end.
EMSCRIPTEN_KEEPALIVE int player_read(int frames) {
  if (!playing() || frames <= 0) return 0;
  const std::size_t wanted = std::min(static_cast<std::size_t>(frames), MAX_BLOCK_FRAMES);
  return static_cast<int>(playing()->read(page().left.data(), page().right.data(), wanted));
}

// Seconds from the start of the song to the next frame player_read gives.
EMSCRIPTEN_KEEPALIVE double player_position() { return playing() ? playing()->positionSeconds() : 0; }

// Moves so that player_read goes on from `seconds`, as a render from the start would; a time past
// the end leaves the song at its end. The position reached.
EMSCRIPTEN_KEEPALIVE double player_seek(double seconds) {
  if (!playing()) return 0;
  try {
    return playing()->seekSeconds(seconds);
  } catch (const trackplay::ModuleError&) {
    return playing()->positionSeconds();
  }
}

// The order position of the next frame read, and how many the song has (0: no order list).
EMSCRIPTEN_KEEPALIVE int player_order() { return playing() ? playing()->orderPosition() : 0; }
EMSCRIPTEN_KEEPALIVE int player_orders() { return playing() ? playing()->orders() : 0; }

// Separation of the voices: 0 mono ... 1 as the format pans them.
EMSCRIPTEN_KEEPALIVE void player_set_stereo(double separation) {
  if (playing()) playing()->stereoSeparation(separation);
}

// 1 when the module has the setting `key` (Module::ctlKeys).
EMSCRIPTEN_KEEPALIVE int player_has_setting(const char* key) {
  if (!playing()) return 0;
  for (const std::string& known : playing()->ctlKeys())
    if (known == key) return 1;
  return 0;
}

// Sets a setting the module has; 0 when it has not or does not take the value.
EMSCRIPTEN_KEEPALIVE int player_set_setting(const char* key, const char* value) {
  if (!playing()) return 0;
  try {
    playing()->ctl(key, value);
  } catch (const trackplay::ModuleError&) {
    return 0;
  }
  return 1;
}

}  // extern "C"
