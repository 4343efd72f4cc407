#pragma once

#include <cmath>
#include <numbers>

#include "trackplay/core/AudioOutput.h"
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

  // Sets the stages for an output rate. Each stage is an RC low-pass: at every rate it keeps the time
  // constant, and so the corner frequency, that its coefficient gives it at OUTPUT_RATE.
  void rate(int hz) {
    fixed1 = Pole::at(FIXED_1, hz);
    fixed2 = Pole::at(FIXED_2, hz);
    ledPole = Pole::at(LED, hz);
  }

  // Filters and clamps one frame in place.
  void process(int model, Sample& frame) { process(model, ledOn(), &frame, 1); }

  // The same for a run of frames with the LED filter on or off.
  void process(int model, bool led, Sample* frames, int count) {
    if (bypassed(model, led)) {
      for (int i = 0; i < count; ++i) StereoFrame::load(frames[i]).clamped().store(frames[i]);
      return;
    }
    const bool fixed = model == 0;
    const Poles poles{fixed1, fixed2, ledPole};
    for (int i = 0; i < count; ++i) {
      frames[i].l = stage(poles, fixed, led, frames[i].l, l0, l1, l2, l3, l4);
      frames[i].r = stage(poles, fixed, led, frames[i].r, r0, r1, r2, r3, r4);
    }
  }

  // Whether the LED filter is in the path, as the song and the setting switch it.
  bool ledOn() const { return (active | forced) > 0; }
  // With neither filter in the path the stage only clamps.
  static bool bypassed(int model, bool led) { return model != 0 && !led; }
  bool bypassed(int model) const { return bypassed(model, ledOn()); }

  int active = 0;
  int forced = FORCE_OFF;
  double l0 = 0, l1 = 0, l2 = 0, l3 = 0, l4 = 0;
  double r0 = 0, r1 = 0, r2 = 0, r3 = 0, r4 = 0;

 private:
  // The stages' coefficients at OUTPUT_RATE.
  static constexpr double FIXED_1 = 0.4860348337215757;
  static constexpr double FIXED_2 = 0.9314955486749749;
  static constexpr double LED = 0.52133458435322;

  // One stage, y = gain * x + keep * y: keep is what remains of the state after a frame.
  struct Pole {
    double gain;
    double keep;

    static Pole at(double gainAtOutputRate, int hz) {
      // At OUTPUT_RATE the stage is the coefficient itself (1 - (1 - gain) is not always gain again).
      if (hz == OUTPUT_RATE) return {gainAtOutputRate, 1 - gainAtOutputRate};
      // The state decays by (1 - gain) a frame, exp(-2 pi fc / rate) for an RC stage of corner fc.
      const double corner = -std::log1p(-gainAtOutputRate) * OUTPUT_RATE / (2 * std::numbers::pi);
      const double keep = std::exp(-2 * std::numbers::pi * corner / hz);
      return {1 - keep, keep};
    }
  };
  // The coefficients in use, in locals for the loop (the frames could otherwise alias them).
  struct Poles {
    Pole fixed1;
    Pole fixed2;
    Pole led;
  };

  // Adding and removing a tiny constant flushes values that decay towards denormals to an exact 0.
  static double flush(double v) { return (v + 1e-18) - 1e-18; }

  static double stage(const Poles& p, bool fixed, bool ledOn, double x, double& s0, double& s1, double& s2,
                      double& s3, double& s4) {
    if (fixed) {
      s0 = flush(p.fixed1.gain * x + p.fixed1.keep * s0);
      s1 = p.fixed2.gain * s0 + p.fixed2.keep * s1;
      x = s1;
    }
    if (ledOn) {
      s2 = flush(p.led.gain * x + p.led.keep * s2);
      s3 = p.led.gain * s2 + p.led.keep * s3;
      s4 = p.led.gain * s3 + p.led.keep * s4;
      x = s4;
    }
    return clamp(x);
  }
  static double clamp(double x) { return x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x; }

  Pole fixed1 = Pole::at(FIXED_1, OUTPUT_RATE);
  Pole fixed2 = Pole::at(FIXED_2, OUTPUT_RATE);
  Pole ledPole = Pole::at(LED, OUTPUT_RATE);
};

}  // namespace trackplay
