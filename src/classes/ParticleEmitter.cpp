#include "classes/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "platform/clip/Stage.h"

namespace camerino {

using trackplay::platform::ArtLibrary;
using trackplay::platform::Clip;
using trackplay::platform::Point;
using trackplay::platform::PointerEvent;
using trackplay::platform::PointerEventType;
using trackplay::platform::Random;
using trackplay::platform::Symbol;

namespace {

// Whole numbers drawn from authored ranges stay well inside int, so a particle's counter (which starts
// at minus its delay) can neither overflow nor be negated out of range.
constexpr double WHOLE_LIMIT = 1e9;

std::shared_ptr<const Symbol> required(const ArtLibrary& art, const char* name) {
  auto symbol = art.symbol(name);
  if (!symbol) {
    throw std::logic_error(std::string("the art library has no symbol \"") + name +
                           "\" for the particle emitter");
  }
  return symbol;
}

// How far along its path a particle is after the fraction p of its travel time.
double eased(double acceleration, double p) {
  if (acceleration == 1) return std::sin(std::numbers::pi / 2 * p);
  if (acceleration == 2) return 1 - std::cos(std::numbers::pi / 2 * p);
  return p;
}

}  // namespace

ParticleEmitter::ParticleEmitter(const ArtLibrary& art, Random& randomSource)
    : random(randomSource),
      layerSymbol(required(art, LAYER_SYMBOL)),
      areaSymbol(required(art, AREA_SYMBOL)),
      particleSymbol(required(art, PARTICLE_SYMBOL)) {
  onAddedToStage = [this] { startall(); };
  onRemovedFromStage = [this] { stopall(); };
}

void ParticleEmitter::startall() {
  onEnterFrame = [this] { dononstop(); };
}

// Off the stage the emitter is frozen. Its one-time set-up is done, so when it comes back only the
// per-frame run resumes: the stage-level pointer reactions stay off from then on.
void ParticleEmitter::stopall() {
  if (listenedStage) {
    for (const auto id : stageListeners) listenedStage->off(id);
  }
  stageListeners.clear();
  onEnterFrame = nullptr;
}

void ParticleEmitter::dononstop() {
  if (!init) setUp();
  ++i;
  if (i < settings.totalduration || settings.totalduration == 0) {
    adddups = static_cast<unsigned>(std::max(0, whole(settings.mindups, settings.maxdups)));
    if (settings.mousefollow) {
      const Point at = pointer();
      newXmouse = at.x;
      newYmouse = at.y;
    }
    if (emitnow) emit();
  }
  tweendups();
  if (settings.mousefollow) {
    oldXmouse = newXmouse;
    oldYmouse = newYmouse;
  }
}

void ParticleEmitter::setUp() {
  init = true;
  container = std::make_shared<Clip>(layerSymbol);
  container->mouseEnabled = false;
  addChild(container);
  if (settings.doonup) emitnow = true;
  if (!settings.mousefollow && settings.doonhover) {
    emitnow = false;
    area = std::make_shared<Clip>(areaSymbol);
    area->alpha = 0;
    area->width(settings.hoverwidth);
    area->height(settings.hoverheight);
    addChild(area);
    listenToArea();
  } else {
    listenToStage();
  }
  drawInterval();
  if (settings.mousefollow) {
    const Point at = pointer();
    oldXmouse = newXmouse = at.x;
    oldYmouse = newYmouse = at.y;
  }
}

// The stage outlives neither its clips' listeners nor this emitter necessarily, so the handlers hold the
// emitter weakly.
void ParticleEmitter::listenToStage() {
  listenedStage = stage();
  if (!listenedStage) return;
  const std::weak_ptr<Clip> self = weak_from_this();
  const auto reaction = [self](void (ParticleEmitter::*react)()) {
    return [self, react](const PointerEvent&) {
      if (const auto emitter = self.lock()) (static_cast<ParticleEmitter&>(*emitter).*react)();
    };
  };
  stageListeners = {
      listenedStage->on(PointerEventType::RollOver, reaction(&ParticleEmitter::itemOver)),
      listenedStage->on(PointerEventType::Release, reaction(&ParticleEmitter::itemOver)),
      listenedStage->on(PointerEventType::Press, reaction(&ParticleEmitter::itemDown)),
  };
}

// The area is the emitter's own child, so it never outlives the emitter it reports to.
void ParticleEmitter::listenToArea() {
  area->on(PointerEventType::RollOver, [this](const PointerEvent&) { itemOver(); });
  area->on(PointerEventType::Release, [this](const PointerEvent&) { itemOver(); });
  area->on(PointerEventType::RollOut, [this](const PointerEvent&) { itemOut(); });
  area->on(PointerEventType::Press, [this](const PointerEvent&) { itemDown(); });
}

// A due emission waits, if it must, for a frame in which the pointer moved.
void ParticleEmitter::emit() {
  if (++k == interval) {
    dupnow = true;
    k = 0;
  }
  if (!dupnow || (settings.mousefollow && settings.doonmoveonly && !pointerMoved())) return;
  for (unsigned n = 0; n < adddups; ++n) addflare(++ctdup);
  drawInterval();
  dupnow = false;
}

// An interval of 0 (or less) could never be reached by the frame count, which would end the emission
// for good; the shortest gap between emissions is one frame.
void ParticleEmitter::drawInterval() {
  interval = static_cast<unsigned>(std::max(1, whole(settings.mininterval, settings.maxinterval)));
}

void ParticleEmitter::addflare(unsigned n) {
  Particle p;
  p.seqnr = n;
  p.clip = std::make_shared<Clip>(particleSymbol);
  container->addChild(p.clip);
  const Clip::Ptr tinted = p.clip->child("obj1");
  for (const Clip::Ptr& part : {tinted, p.clip->child("obj2")}) {
    if (part) part->gotoAndStop(static_cast<int>(std::clamp(settings.stopframe, -WHOLE_LIMIT, WHOLE_LIMIT)));
  }
  const auto& colors = settings.objcolor;
  if (!colors.empty()) {
    const auto pick = static_cast<size_t>(random.next() * static_cast<double>(colors.size()));
    if (tinted) tinted->tint = colors[std::min(pick, colors.size() - 1)];
  }

  p.step = whole(settings.minstep, settings.maxstep);
  p.angle = -p.step;
  p.sin = 0;
  p.delay = whole(settings.mindelay, settings.maxdelay);
  p.i = -p.delay;
  p.dur = whole(settings.mindur, settings.maxdur);
  p.Xpos = real(settings.minXpos, settings.maxXpos);
  p.Ypos = real(settings.minYpos, settings.maxYpos);
  p.Xmove = real(settings.minXmove, settings.maxXmove);
  p.Ymove = real(settings.minYmove, settings.maxYmove);
  p.swingXmove = real(settings.minswingXmove, settings.maxswingXmove);
  p.swingYmove = real(settings.minswingYmove, settings.maxswingYmove);
  if (settings.swingdouble) {
    p.swingXmove *= sign();
    p.swingYmove *= sign();
  }

  if (settings.mousefollow) {
    p.mouseextraX = oldXmouse + settings.chasefr / 100 * (newXmouse - oldXmouse);
    p.mouseextraY = oldYmouse + settings.chasefr / 100 * (newYmouse - oldYmouse);
  }
  if (settings.tracetarget) {
    // While the sibling is away the last offset found stands.
    if (const Clip::Ptr target = parent() ? parent()->child(settings.targetname) : nullptr) {
      lasttargetXdif = target->x - x;
      lasttargetYdif = target->y - y;
    }
    p.mouseextraX = lasttargetXdif;
    p.mouseextraY = lasttargetYdif;
  }

  p.doscale = real(settings.minscale, settings.maxscale);
  p.doalpha = real(settings.minalpha, settings.maxalpha);
  p.dorot = real(settings.minrot, settings.maxrot);
  Clip& flare = *p.clip;
  flare.x = p.mouseextraX + p.Xpos;
  flare.y = p.mouseextraY - p.Ypos;
  flare.scaleX = flare.scaleY = p.doscale;
  flare.alpha = p.doalpha;
  flare.rotation = p.dorot;
  flare.mouseEnabled = false;
  obj[n] = std::move(p);
}

void ParticleEmitter::tweendups() {
  for (auto it = obj.begin(); it != obj.end();) {
    if (advance(it->second)) {
      ++it;
    } else {
      container->removeChild(it->second.clip);
      it = obj.erase(it);
    }
  }
}

bool ParticleEmitter::advance(Particle& p) const {
  if (++p.i > p.dur) return false;
  if (p.i <= 0) return true;  // still resting where it was spawned
  p.angle += p.step;
  p.sin = std::sin(std::numbers::pi / 360 * p.angle);
  const double progress = static_cast<double>(p.i) / p.dur;
  const double f = eased(settings.acceleration, progress);
  const double pulse = 1 + std::sin(std::numbers::pi * progress) * (settings.frscalepar - 1);
  Clip& flare = *p.clip;
  flare.x = p.mouseextraX + p.Xpos + f * p.Xmove + p.sin * p.swingXmove;
  flare.y = p.mouseextraY - p.Ypos - f * p.Ymove + p.sin * p.swingYmove;
  flare.scaleX = flare.scaleY =
      pulse * (settings.frscaledown + (1 - f) * (1 - settings.frscaledown)) * p.doscale;
  flare.alpha = (settings.fralphadown + (1 - f) * (1 - settings.fralphadown)) * p.doalpha;
  return true;
}

Point ParticleEmitter::pointer() const { return stage() ? globalToLocal(stage()->pointer()) : Point{}; }

int ParticleEmitter::whole(double min, double max) {
  const double drawn = min + std::floor(random.next() * (max - min + 1));
  return static_cast<int>(std::clamp(drawn, -WHOLE_LIMIT, WHOLE_LIMIT));
}

}  // namespace camerino
