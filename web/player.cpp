// The module player page's program: the library behind the few C functions that player-page.js calls.
// One module at a time, loaded twice: one replayer plays through SDL's audio queue (the device opens
// with the first play, after the visitor's click), the other renders the song silently to memory, a
// slice at a time, to find its duration and how fast it renders.
#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "camerino/Musica.h"
#include "platform/audio/SdlAudioOutput.h"
#include "trackplay/FileLoader.h"
#include "trackplay/core/Amiga.h"

namespace {

using trackplay::ByteStream;
using trackplay::CorePlayer;
using trackplay::FileLoader;
using trackplay::OfflineOutput;

// Songs that have not completed after this long are taken as never ending.
constexpr double LONGEST_SONG_MS = 60.0 * 60.0 * 1000.0;

enum State { STOPPED = 0, PLAYING = 1, PAUSED = 2 };

// A loaded copy of the module: the detector keeps the mixers the replayer plays on.
struct Copy {
  FileLoader loader;
  std::shared_ptr<CorePlayer> player;

  // Loads the bytes; false with a reason if no replayer takes them or they are damaged.
  bool load(const std::vector<uint8_t>& bytes, std::string& error) {
    ByteStream stream{std::vector<uint8_t>(bytes)};
    try {
      player = loader.load(stream);
    } catch (const std::exception& e) {
      error = std::string("the file is damaged: ") + e.what();
      return false;
    }
    if (!player) error = "no replayer recognises this file";
    return player != nullptr;
  }
  trackplay::Amiga* amiga() const { return dynamic_cast<trackplay::Amiga*>(player->hardware.get()); }
};

// The silent render that times the song.
struct Measure {
  Copy copy;
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();
  double wallMs = 0;  // time spent rendering
  bool done = false;

  void start() {
    copy.player->loopSong = 0;
    copy.player->play(output);
  }
  // Renders for about budgetMs of wall-clock time; true once the song has ended or reached the limit.
  bool step(double budgetMs) {
    const double began = emscripten_get_now();
    const auto limit = static_cast<long long>(LONGEST_SONG_MS * trackplay::OUTPUT_RATE / 1000.0);
    while (!done && emscripten_get_now() - began < budgetMs) {
      output->pull();
      done = !output->isRunning() || output->framesRendered() > limit;
    }
    wallMs += emscripten_get_now() - began;
    if (done) copy.player->stop();
    return done;
  }
  double renderedMs() const {
    return static_cast<double>(output->framesRendered()) * 1000.0 / trackplay::OUTPUT_RATE;
  }
};

struct Page {
  std::vector<uint8_t> bytes;
  std::string error;
  std::string format;
  std::unique_ptr<Copy> song;
  std::unique_ptr<Measure> measure;
  std::shared_ptr<trackplay::platform::SdlAudioOutput> output;
  State state = STOPPED;
};

Page& page() {
  static Page shared;
  return shared;
}

int load() {
  Page& p = page();
  if (p.song && p.song->player) p.song->player->stop();
  p.state = STOPPED;
  p.song = std::make_unique<Copy>();
  p.measure = std::make_unique<Measure>();
  p.error.clear();
  if (!p.song->load(p.bytes, p.error) || !p.measure->copy.load(p.bytes, p.error)) {
    p.song.reset();
    p.measure.reset();
    return 0;
  }
  p.format = p.song->loader.tracker();
  p.song->player->addCompleteListener([] { page().state = STOPPED; });
  p.measure->start();
  return 1;
}

CorePlayer* playing() { return page().song ? page().song->player.get() : nullptr; }

}  // namespace

extern "C" {

// Where the page writes a file of `size` bytes before calling tp_load.
EMSCRIPTEN_KEEPALIVE uint8_t* tp_buffer(int size) {
  page().bytes.assign(static_cast<size_t>(size > 0 ? size : 0), 0);
  return page().bytes.data();
}

// 1 when a replayer took the buffer's module, else 0 and tp_error says why.
EMSCRIPTEN_KEEPALIVE int tp_load() { return load(); }

// Loads the game's own song.
EMSCRIPTEN_KEEPALIVE int tp_load_song() {
  page().bytes.assign(camerino::musicaData(), camerino::musicaData() + camerino::musicaSize());
  return load();
}

EMSCRIPTEN_KEEPALIVE const char* tp_error() { return page().error.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* tp_format() { return playing() ? page().format.c_str() : ""; }
EMSCRIPTEN_KEEPALIVE const char* tp_title() { return playing() ? playing()->title.c_str() : ""; }
EMSCRIPTEN_KEEPALIVE int tp_channels() { return playing() ? playing()->channels : 0; }
EMSCRIPTEN_KEEPALIVE int tp_is_amiga() { return playing() && page().song->amiga() ? 1 : 0; }

// Renders the timing copy for about budgetMs; 1 once it is done.
EMSCRIPTEN_KEEPALIVE int tp_measure(double budgetMs) {
  return page().measure && page().measure->step(budgetMs) ? 1 : 0;
}
// The song's length once measured: -1 while measuring, 0 if it does not end within the hour.
EMSCRIPTEN_KEEPALIVE double tp_duration_ms() {
  const Measure* m = page().measure.get();
  if (!m || !m->done) return -1;
  return m->output->isRunning() ? 0 : m->renderedMs();
}
EMSCRIPTEN_KEEPALIVE double tp_rendered_ms() { return page().measure ? page().measure->renderedMs() : 0; }
EMSCRIPTEN_KEEPALIVE double tp_render_wall_ms() { return page().measure ? page().measure->wallMs : 0; }

EMSCRIPTEN_KEEPALIVE void tp_play() {
  Page& p = page();
  if (!playing()) return;
  if (!p.output) p.output = std::make_shared<trackplay::platform::SdlAudioOutput>();
  playing()->play(p.output);
  p.state = playing()->isPlaying() ? PLAYING : STOPPED;
}

EMSCRIPTEN_KEEPALIVE void tp_pause() {
  if (!playing() || page().state != PLAYING) return;
  playing()->pause();
  page().state = PAUSED;
}

// 0 stopped, 1 playing, 2 paused.
EMSCRIPTEN_KEEPALIVE int tp_state() { return page().state; }
EMSCRIPTEN_KEEPALIVE double tp_position_ms() {
  return page().output && page().state != STOPPED ? page().output->positionMs() : 0;
}
EMSCRIPTEN_KEEPALIVE int tp_song_position() { return playing() ? playing()->songPosition() : 0; }
EMSCRIPTEN_KEEPALIVE int tp_song_length() { return playing() ? playing()->songLength() : 0; }

// Tops up the audio queue; the page calls it on every animation frame and before the browser plays a block.
EMSCRIPTEN_KEEPALIVE void tp_service() { trackplay::platform::SdlAudioOutput::serviceAll(); }

// Separation of the voices: 0 mono ... 1 as the hardware pans them.
EMSCRIPTEN_KEEPALIVE void tp_set_stereo(double separation) {
  if (playing()) playing()->stereo(separation);
}
// Amiga::MODEL_A500 or MODEL_A1200.
EMSCRIPTEN_KEEPALIVE void tp_set_model(int model) {
  if (playing() && page().song->amiga()) page().song->amiga()->model = model;
}
// AmigaFilter::AUTOMATIC (the song switches the LED filter), FORCE_ON or FORCE_OFF.
EMSCRIPTEN_KEEPALIVE void tp_set_filter(int forced) {
  if (playing() && page().song->amiga()) page().song->amiga()->filter.forced = forced;
}

}  // extern "C"
