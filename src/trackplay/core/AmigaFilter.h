#pragma once

#include "trackplay/core/Sample.h"
#include "trackplay/core/StereoFrame.h"

namespace trackplay {

// The output stage of the Amiga mixer: the A500's fixed low-pass, the switchable LED filter and the clamp.
class AmigaFilter {
 public:
  static constexpr int AUTOMATIC = 0;
  static constexpr int FORCE_ON = 1;
  static constexpr int FORCE_OFF = -1;

  void initialize() { l0 = l1 = l2 = l3 = l4 = r0 = r1 = r2 = r3 = r4 = 0.0; }

  // Filters and clamps one frame in place.
  void process(int model, Sample& frame) { process(model, &frame, 1); }

  // The same for a run of frames; the filter switches cannot change within it.
  void process(int model, Sample* frames, int count) {
    const bool fixed = model == 0;
    const bool led = (active | forced) > 0;
    if (bypassed(model)) {
      for (int i = 0; i < count; ++i) StereoFrame::load(frames[i]).clamped().store(frames[i]);
      return;
    }
    for (int i = 0; i < count; ++i) {
      frames[i].l = stage(fixed, led, frames[i].l, l0, l1, l2, l3, l4);
      frames[i].r = stage(fixed, led, frames[i].r, r0, r1, r2, r3, r4);
    }
  }

  // With neither filter in the path the stage only clamps.
  bool bypassed(int model) const { return model != 0 && (active | forced) <= 0; }

  int active = 0;
  int forced = FORCE_OFF;
  double l0 = 0, l1 = 0, l2 = 0, l3 = 0, l4 = 0;
  double r0 = 0, r1 = 0, r2 = 0, r3 = 0, r4 = 0;

 private:
  static constexpr double FIXED_1 = 0.4860348337215757;
  static constexpr double FIXED_2 = 0.9314955486749749;
  static constexpr double LED = 0.52133458435322;
  // Adding and removing a tiny constant flushes values that decay towards denormals to an exact 0.
  static double flush(double v) { return (v + 1e-18) - 1e-18; }

  static double stage(bool fixed, bool led, double x, double& s0, double& s1, double& s2, double& s3,
                      double& s4) {
    if (fixed) {
      s0 = flush(FIXED_1 * x + (1 - FIXED_1) * s0);
      s1 = FIXED_2 * s0 + (1 - FIXED_2) * s1;
      x = s1;
    }
    if (led) {
      s2 = flush(LED * x + (1 - LED) * s2);
      s3 = LED * s2 + (1 - LED) * s3;
      s4 = LED * s3 + (1 - LED) * s4;
      x = s4;
    }
    return clamp(x);
  }
  static double clamp(double x) { return x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x; }
};

}  // namespace trackplay
