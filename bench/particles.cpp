// The per-frame cost of a particle emitter holding 500 live particles: ten spawned and ten removed each
// frame, every one moved, faded and scaled. Reported as a multiple of a 30 fps display's frame rate
// ("x_realtime": frames computed per second of wall time / 30), for the stage's whole frame and for the
// emitter's own per-frame run alone.

#include <benchmark/benchmark.h>

#include <memory>

#include "classes/ParticleEmitter.h"
#include "platform/app/Random.h"
#include "platform/art/ArtLibrary.h"
#include "platform/clip/Stage.h"

using camerino::EmitterSettings;
using camerino::ParticleEmitter;
using trackplay::platform::ArtLibrary;
using trackplay::platform::Random;
using trackplay::platform::Stage;

namespace {

constexpr double DISPLAY_RATE = 30;
constexpr int PER_FRAME = 10;
constexpr int LIFE = 50;  // frames; PER_FRAME x LIFE particles are alive at the end of every frame

// The game's particle is a clip with two inner clips of several frames; drawings play no part here.
constexpr const char* ART = R"({"symbols": {
  "empty": {},
  "circle": {},
  "look": {"frames": 4},
  "flare": {"children": [{"symbol": "look", "name": "obj1"}, {"symbol": "look", "name": "obj2"}]}
}})";

struct Scene {
  Stage stage;
  Random random{500};
  std::shared_ptr<ParticleEmitter> emitter;

  explicit Scene(const ArtLibrary& art) {
    emitter = std::make_shared<ParticleEmitter>(art, random);
    EmitterSettings& s = emitter->settings;
    s.mindups = s.maxdups = PER_FRAME;
    s.mindur = s.maxdur = LIFE;
    s.maxswingXmove = 12;
    s.frscalepar = 1.5;
    s.objcolor = {0xFF6FB5, 0xFFD23F, 0xFFFFFF};
    emitter->x = 480;
    emitter->y = 400;
    stage.addChild(emitter);
    for (int f = 0; f < 2 * LIFE; ++f) stage.tick();
  }
};

void report(benchmark::State& state, const Scene& scene) {
  state.counters["live"] = static_cast<double>(scene.emitter->particles().size());
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / DISPLAY_RATE, benchmark::Counter::kIsRate);
}

std::shared_ptr<const ArtLibrary> art() {
  static const auto loaded = ArtLibrary::parse(ART, "");
  return loaded.library;
}

void BM_StageFrameWith500Particles(benchmark::State& state) {
  Scene scene(*art());
  for (auto _ : state) scene.stage.tick();
  report(state, scene);
}
BENCHMARK(BM_StageFrameWith500Particles);

void BM_EmitterRunWith500Particles(benchmark::State& state) {
  Scene scene(*art());
  const auto run = scene.emitter->onEnterFrame;
  for (auto _ : state) run();
  report(state, scene);
}
BENCHMARK(BM_EmitterRunWith500Particles);

}  // namespace

BENCHMARK_MAIN();
