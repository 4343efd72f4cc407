#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/Random.h"
#include "platform/art/ArtLibrary.h"
#include "platform/clip/Clip.h"
#include "platform/clip/Listeners.h"
#include "platform/clip/Symbol.h"

namespace camerino {

// The tunables of an emitter. The names are the ones artists set on each placed emitter; ranges are
// drawn afresh for every emission or particle (whole numbers where the comment says so).
struct EmitterSettings {
  double stopframe = 1;             // frame at which each particle's obj1 and obj2 stop: the particle's look
  double totalduration = 0;         // emission only while the emitter's frame count is below this; 0: always
  double mindups = 1, maxdups = 1;  // particles per emission (whole; none when below 0)
  double acceleration = 1;          // travel easing: 1 sine ease-out, 2 cosine ease-in, else linear
  double mindelay = 0, maxdelay = 0;            // frames a new particle rests before it moves (whole)
  double mindur = 16, maxdur = 48;              // frames a particle moves (whole)
  double minXpos = -10, maxXpos = 10;           // start offset to the right
  double minYpos = -10, maxYpos = 10;           // start offset upwards
  double minXmove = 0, maxXmove = 0;            // travel to the right
  double minYmove = 15, maxYmove = 75;          // travel upwards
  double minswingXmove = 0, maxswingXmove = 0;  // sideways swing amplitude
  double minswingYmove = 0, maxswingYmove = 0;  // vertical swing amplitude
  double minstep = 5, maxstep = 25;             // swing angle added per frame, in half degrees (whole)
  double minscale = 0.75, maxscale = 1.25;
  double minalpha = 1, maxalpha = 1;
  double minrot = 0, maxrot = 0;            // degrees
  bool swingdouble = true;                  // each swing amplitude gets a random sign
  double frscaledown = 0.25;                // scale factor reached at the end of the travel
  double frscalepar = 1;                    // peak factor of a scale pulse over the life; 1: no pulse
  double fralphadown = 0.5;                 // opacity factor reached at the end of the travel
  double mininterval = 1, maxinterval = 1;  // frames between emissions (whole; at least 1)
  bool doonup = true;      // emit from the start and after the pointer is released or comes over
  bool doondown = false;   // emit while the pointer is pressed
  bool doonhover = false;  // emit only while the pointer is over the hover area
  double hoverwidth = 100, hoverheight = 100;
  bool mousefollow = false;     // particles start at the pointer
  double chasefr = 5;           // percentage of the pointer's last movement added to the start position
  bool doonmoveonly = true;     // with mousefollow: emit only in frames in which the pointer moved
  bool tracetarget = false;     // particles start relative to a sibling clip
  std::string targetname = "";  // instance name of that sibling
  std::vector<trackplay::platform::Color> objcolor = {0x00FFFF};  // tints; each particle takes one
};

// A display container that sprays particles: every frame it may spawn `flare` clips around its own
// origin (or the pointer, or a sibling clip), moves each along an eased upward path with an optional
// swing, shrinks and fades it, and removes it at the end of its life. It runs only while it is on the
// stage; settings changed before its first frame there take effect.
class ParticleEmitter : public trackplay::platform::Clip {
 public:
  // The art library clips it is made of.
  static constexpr const char* LAYER_SYMBOL = "empty";  // the particle layer
  static constexpr const char* AREA_SYMBOL = "circle";  // the hover area
  static constexpr const char* PARTICLE_SYMBOL = "flare";

  // One flare in flight and the values drawn for it.
  struct Particle {
    Clip::Ptr clip;
    unsigned seqnr = 0;
    int step = 0;  // half degrees of swing per frame
    double angle = 0;
    double sin = 0;
    int delay = 0;
    int i = 0;  // frames since the particle started moving; 0 and below while it rests
    int dur = 0;
    double Xpos = 0, Ypos = 0, Xmove = 0, Ymove = 0, swingXmove = 0, swingYmove = 0;
    double mouseextraX = 0, mouseextraY = 0;  // start offset from the pointer or the traced sibling
    double doscale = 1, doalpha = 1, dorot = 0;
  };

  // Throws std::logic_error if the library lacks one of the three clips: the art is incomplete.
  explicit ParticleEmitter(const trackplay::platform::ArtLibrary& art,
                           trackplay::platform::Random& random = trackplay::platform::sharedRandom());

  EmitterSettings settings;
  bool emitnow = false;  // emission on; may be set from outside at any time

  // Pointer reactions.
  void itemOver() { emitnow = settings.doonup; }
  void itemOut() { emitnow = false; }
  void itemDown() { emitnow = settings.doondown; }

  // Particles in flight by sequence number, in the order they are stacked.
  const std::map<unsigned, Particle>& particles() const { return obj; }
  // The particle layer and the hover area; null until the first frame (the area: unless doonhover).
  const Clip::Ptr& layer() const { return container; }
  const Clip::Ptr& hoverArea() const { return area; }
  // How many particles it has spawned so far (the sequence number of the last one).
  unsigned spawned() const { return ctdup; }

 private:
  void startall();
  void stopall();
  void dononstop();
  void setUp();
  void listenToStage();
  void listenToArea();
  void emit();
  void addflare(unsigned n);
  void tweendups();
  // Moves a particle one frame; false when its life is over.
  bool advance(Particle& particle) const;
  trackplay::platform::Point pointer() const;
  void drawInterval();
  bool pointerMoved() const { return oldXmouse != newXmouse || oldYmouse != newYmouse; }

  int whole(double min, double max);
  double real(double min, double max) { return min + random.next() * (max - min); }
  double sign() { return random.next() < 0.5 ? -1 : 1; }

  trackplay::platform::Random& random;
  std::shared_ptr<const trackplay::platform::Symbol> layerSymbol;
  std::shared_ptr<const trackplay::platform::Symbol> areaSymbol;
  std::shared_ptr<const trackplay::platform::Symbol> particleSymbol;

  unsigned i = 0;
  unsigned k = 0;
  unsigned interval = 1;
  bool dupnow = false;
  unsigned adddups = 0;
  unsigned ctdup = 0;
  double oldXmouse = 0, oldYmouse = 0, newXmouse = 0, newYmouse = 0;
  double lasttargetXdif = 0, lasttargetYdif = 0;
  bool init = false;
  Clip::Ptr container;
  Clip::Ptr area;
  std::map<unsigned, Particle> obj;
  trackplay::platform::Stage* listenedStage = nullptr;
  std::vector<trackplay::platform::ListenerId> stageListeners;
};

}  // namespace camerino
