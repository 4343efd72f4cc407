#include "game/Sparkle.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace camerino {

using trackplay::platform::ArtLibrary;
using trackplay::platform::Blur;
using trackplay::platform::Clip;
using trackplay::platform::Random;

namespace {

// A sparkle placed on a screen: the looping clip that holds it, the frame of that clip on which it
// starts (from 2 on, so that the sparkle has run its first frame), and how its emitter is set.
struct PlacedSparkle {
  const char* host;
  const char* name;
  int cue;
  EmitterSettings emitter;
};

// The sparkles' frame scripts alone switch emission, so none starts by itself (`doonup` off); as the
// emitter's pointer rules have it, a press or the pointer coming over something cuts a burst short.
// Laid out by hand, so that both ends of each range share a line.
// clang-format off
const std::vector<PlacedSparkle>& placedSparkles() {
  static const std::vector<PlacedSparkle> placed = {
      // A shimmer that sweeps over the title along the sparkle's positioner.
      {"brillos_titulo", "brillo_logo", 2,
       {.stopframe = 1,
        .mindups = 2, .maxdups = 3,
        .maxdelay = 3,
        .mindur = 14, .maxdur = 30,
        .minXpos = -14, .maxXpos = 14,
        .minYpos = -18, .maxYpos = 18,
        .minXmove = -8, .maxXmove = 8,
        .minYmove = 12, .maxYmove = 40,
        .maxswingXmove = 6,
        .minscale = 0.6, .maxscale = 1.1,
        .frscalepar = 1.4,
        .fralphadown = 0.2,
        .doonup = false,
        .tracetarget = true, .targetname = "positioner",
        .objcolor = {0xFF6FB5, 0xFFD23F, 0xFFFFFF, 0xC77DFF}}},
      // Twinkles over the mirror, half-way through the loop.
      {"brillos_titulo", "brillo_espejo", 45,
       {.stopframe = 4,
        .mindups = 1, .maxdups = 2,
        .mindur = 16, .maxdur = 32,
        .minXpos = -110, .maxXpos = 110,
        .minYpos = -70, .maxYpos = 70,
        .minYmove = 8, .maxYmove = 30,
        .minscale = 0.5, .maxscale = 1,
        .maxrot = 45,
        .frscalepar = 1.8,
        .doonup = false,
        .objcolor = {0x4FC3F7, 0xFFC83D, 0xFF7FC8}}},
      // Golden stars glinting among the drawn ones above the buttons (clear of the music button).
      {"brillos_camerino", "brillo_estrellas", 2,
       {.stopframe = 2,
        .mindups = 1, .maxdups = 2,
        .mindur = 16, .maxdur = 36,
        .minXpos = -110, .maxXpos = 110,
        .minYpos = -20, .maxYpos = 25,
        .minYmove = 10, .maxYmove = 30,
        .minscale = 0.5, .maxscale = 1,
        .maxrot = 45,
        .doonup = false,
        .objcolor = {0xFFC83D, 0xFFE680, 0xFFFFFF}}},
      // Hearts rising from the web link.
      {"brillos_camerino", "brillo_web", 60,
       {.stopframe = 3,
        .mindups = 1, .maxdups = 2,
        .mindur = 20, .maxdur = 40,
        .minXpos = -100, .maxXpos = 100,
        .minYpos = -15, .maxYpos = 15,
        .minXmove = -10, .maxXmove = 10,
        .minYmove = 25, .maxYmove = 60,
        .minswingXmove = 4, .maxswingXmove = 10,
        .minstep = 8, .maxstep = 16,
        .minscale = 0.45, .maxscale = 0.8,
        .fralphadown = 0,
        .doonup = false,
        .objcolor = {0xFF4F9A, 0xFF8CC6, 0xE040A0}}},
  };
  return placed;
}
// clang-format on

// The art marks the emitter's place with an empty clip; the emitter takes over its placement and depth.
// The mark spans the sparkle's whole timeline, so the timeline never makes it again.
void replaceMark(Clip& sparkle, const Clip::Ptr& mark, const Clip::Ptr& emitter) {
  emitter->name = mark->name;
  emitter->x = mark->x;
  emitter->y = mark->y;
  emitter->scaleX = mark->scaleX;
  emitter->scaleY = mark->scaleY;
  emitter->rotation = mark->rotation;
  emitter->alpha = mark->alpha;
  emitter->visible = mark->visible;
  const auto& kids = sparkle.children();
  const int depth = static_cast<int>(std::find(kids.begin(), kids.end(), mark) - kids.begin());
  sparkle.removeChild(mark);
  sparkle.addChildAt(emitter, depth);
}

}  // namespace

ParticleEmitter& Sparkle::attach(Clip& sparkle, const ArtLibrary& art, const EmitterSettings& settings,
                                 Random& random) {
  const Clip::Ptr mark = sparkle.child("emitter");
  if (!mark) throw std::logic_error("the sparkle clip \"" + sparkle.name + "\" has no \"emitter\" mark");
  const auto emitter = std::make_shared<ParticleEmitter>(art, random);
  emitter->settings = settings;
  replaceMark(sparkle, mark, emitter);

  // The scripts belong to the clip, so they may hold it by a plain pointer.
  Clip* clip = &sparkle;
  sparkle.frameScript(1, [clip] {
    clip->stop();
    if (const Clip::Ptr placer = clip->child("placer")) placer->visible = false;
    clip->onEnterFrame = [clip] { blurUpdate(*clip); };
  });
  sparkle.frameScript(EMIT_FRAME, [clip] {
    if (ParticleEmitter* e = emitterOf(*clip)) e->emitnow = true;
  });
  sparkle.frameScript(LAST_FRAME, [clip] {
    if (ParticleEmitter* e = emitterOf(*clip)) e->emitnow = false;
    clip->stop();
  });
  return *emitter;
}

ParticleEmitter* Sparkle::emitterOf(const Clip& sparkle) {
  return dynamic_cast<ParticleEmitter*>(sparkle.child("emitter").get());
}

// All particles blur together: the filter is the emitter's.
void Sparkle::blurUpdate(Clip& sparkle) {
  ParticleEmitter* emitter = emitterOf(sparkle);
  if (sparkle.currentFrame() <= 1 || !emitter) return;
  const double total = sparkle.totalFrames();
  const double f = (total - sparkle.currentFrame()) / total;
  emitter->blur = Blur{f * BLUR_STRENGTH, f * BLUR_STRENGTH, 1};
}

void Sparkle::placeOn(Clip& screen, const ArtLibrary& art) {
  std::map<Clip*, std::map<int, std::vector<std::string>>> cues;  // host -> frame -> sparkles
  for (const PlacedSparkle& placed : placedSparkles()) {
    const Clip::Ptr host = screen.child(placed.host);
    if (!host) continue;  // a host of the other screen
    const Clip::Ptr sparkle = host->child(placed.name);
    if (!sparkle) {
      throw std::logic_error(std::string("the clip \"") + placed.host + "\" has no sparkle \"" + placed.name +
                             "\"");
    }
    attach(*sparkle, art, placed.emitter);
    cues[host.get()][placed.cue].push_back(placed.name);
  }
  for (auto& [host, frames] : cues) {
    for (auto& [frame, names] : frames) {
      host->frameScript(frame, [clip = host, names = names] {
        for (const std::string& name : names) {
          if (const Clip::Ptr sparkle = clip->child(name)) play(*sparkle);
        }
      });
    }
  }
}

}  // namespace camerino
