#pragma once

#include "classes/ParticleEmitter.h"
#include "platform/app/Random.h"
#include "platform/art/ArtLibrary.h"
#include "platform/clip/Clip.h"

namespace camerino {

// The sparkle clip: an authored animation holding a particle emitter (`emitter`), a guide mark that
// only the artist sees (`placer`) and a point moving along the timeline (`positioner`) that an emitter
// may trace. It rests on its first frame until something plays it, emits from its 2nd frame to its
// 30th, where it stops, and blurs its particles less and less as it goes.
class Sparkle {
 public:
  static constexpr const char* SYMBOL = "sparkle";
  static constexpr int EMIT_FRAME = 2;
  static constexpr int LAST_FRAME = 30;
  // The particles' blur at the first frame; it falls to nothing at the last.
  static constexpr double BLUR_STRENGTH = 2;

  // Readies a sparkle clip fresh from the art: puts a particle emitter with these settings where the
  // art marks it (the art cannot make one itself) and attaches the frame scripts. Throws
  // std::logic_error if the clip has no `emitter` mark.
  static ParticleEmitter& attach(trackplay::platform::Clip& sparkle,
                                 const trackplay::platform::ArtLibrary& art, const EmitterSettings& settings,
                                 trackplay::platform::Random& random = trackplay::platform::sharedRandom());
  // Sets a sparkle going from where emission starts, whether it rests on its first frame or has
  // finished: going back to frame 1 would only stop it again.
  static void play(trackplay::platform::Clip& sparkle) { sparkle.gotoAndPlay(EMIT_FRAME); }
  // The emitter of a readied sparkle, or null.
  static ParticleEmitter* emitterOf(const trackplay::platform::Clip& sparkle);

  // Readies the sparkles of the screen the root timeline shows now and gives their looping host clips
  // the cues that play them. Throws std::logic_error if a host lacks one of its sparkles.
  static void placeOn(trackplay::platform::Clip& screen, const trackplay::platform::ArtLibrary& art);

 private:
  static void blurUpdate(trackplay::platform::Clip& sparkle);
};

}  // namespace camerino
