#include "trackplay/core/Soundblaster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "trackplay/core/CorePlayer.h"

namespace trackplay {

namespace {

bool playable(const SBSample* sample) { return sample != nullptr && !sample->data.empty(); }

// Negative, non-finite and absurdly large steps would walk the position out of the data.
double safeStep(double step) {
  if (!(step > 0)) return 0;
  return std::min(step, Soundblaster::MAX_STEP);
}

// 2^32. Both paths run their clear stretches (frames that cannot reach the end of the data) with the
// position held as a whole point and a 32-bit binary fraction, to which the step is added with a carry:
// each frame's position then waits only on an integer add, where a floating-point add and compare per
// frame would chain every frame to the one before. The fraction differs from the floating-point one
// only far below anything a 16-bit output can show.
constexpr double FIXED_ONE = 4294967296.0;

// A fraction in 0 ... 1 (below 1) as such a binary fraction, and back.
uint32_t binaryFraction(double fraction) { return static_cast<uint32_t>(fraction * FIXED_ONE); }
double fractionOf(uint32_t part) { return part / FIXED_ONE; }

// ---- fast: hold each point until the integer position moves ----

// Where the forward-running position lands after running off the end of a looped sample. A short loop
// at a high pitch can be overshot by whole loop lengths; those passes are folded away, each of them
// turning a ping-pong loop once more.
void wrapFast(SBChannel& voice, const SBSample& sample) {
  const int64_t over = int64_t{voice.index} - voice.length;
  const int64_t passes = 1 + over / sample.loopLen;
  voice.pointer = sample.loopStart + static_cast<int>(over % sample.loopLen);
  voice.length = sample.length;
  if (sample.pingPong() && passes % 2 == 1)
    voice.dir = voice.dir == 0 ? sample.length + sample.loopStart - 1 : 0;
}

// Moves onto the point due at index and fetches it; false when the sample has ended.
bool fetchFast(SBChannel& voice) {
  const SBSample& sample = *voice.sample;
  if (voice.index >= voice.length) {
    if (!sample.looped()) {
      voice.enabled = 0;
      return false;
    }
    wrapFast(voice, sample);
  } else {
    voice.pointer = voice.index;
  }
  if (voice.mute) {
    voice.ldata = 0;
    voice.rdata = 0;
    return true;
  }
  const double point =
      sample.point(static_cast<size_t>(voice.dir == 0 ? voice.pointer : voice.dir - voice.pointer));
  voice.ldata = point * voice.lvol;
  voice.rdata = point * voice.rvol;
  return true;
}

// One frame the long way: fetching (with the wrap) when the position has moved; false when the sample
// has ended.
bool fastFrame(SBChannel& voice, Sample& frame) {
  if (voice.index != voice.pointer && !fetchFast(voice)) return false;
  voice.index = voice.pointer + voice.delta;
  voice.fraction += voice.speed;
  if (voice.fraction >= 1) {
    voice.index += 1;
    voice.fraction -= 1;
  }
  frame.l += voice.ldata;
  frame.r += voice.rdata;
  return true;
}

// How many of the coming frames fetch only points before the end, so that none needs the wrap: a frame
// moves at most delta + 1 points.
int holdRun(const SBChannel& voice, int frames) {
  if (voice.index >= voice.length) return 0;
  const int64_t run = (int64_t{voice.length} - 1 - voice.index) / (int64_t{voice.delta} + 1) + 1;
  return static_cast<int>(std::min<int64_t>(run, frames));
}

// A hold run's position and gains in locals that the compiler can keep in registers (the frames are
// doubles like the voice's fields, which would otherwise be reloaded every frame).
struct HoldRun {
  explicit HoldRun(const SBChannel& voice)
      : data(voice.sample->data.data()),
        mirror(voice.dir),
        unit(voice.sample->unit),
        lvol(voice.lvol),
        rvol(voice.rvol),
        step(binaryFraction(voice.speed)),
        delta(voice.delta),
        index(voice.index),
        pointer(voice.pointer),
        part(binaryFraction(voice.fraction)),
        ldata(voice.ldata),
        rdata(voice.rdata) {}

  void advance() {
    part += step;
    index = pointer + delta + (part < step ? 1 : 0);
  }

  // Until the position first moves, the output fetched before sounds on (the gains may have changed
  // since, as on the long way).
  int held(Sample* frames, int i, int n) {
    for (; i < n && index == pointer; ++i) {
      frames[i].l += ldata;
      frames[i].r += rdata;
      advance();
    }
    return i;
  }

  // From there every frame fetches: while the position stands that gives the held output again, as the
  // gains hold still within the run. A ping-pong pass reads the mirror image (index mirror - position).
  template <bool MIRRORED>
  void fetched(Sample* frames, int i, int n) {
    for (; i < n; ++i) {
      pointer = index;
      take<MIRRORED>();
      frames[i].l += ldata;
      frames[i].r += rdata;
      advance();
    }
  }

  // Holds the point at the position.
  template <bool MIRRORED>
  void take() {
    const double point = data[MIRRORED ? mirror - pointer : pointer] * unit;
    ldata = point * lvol;
    rdata = point * rvol;
  }

  // A muted voice moves on and holds silence.
  void silent(int i, int n) {
    for (; i < n; ++i) {
      pointer = index;
      advance();
    }
    ldata = 0;
    rdata = 0;
  }

  void store(SBChannel& voice) const {
    voice.index = static_cast<int>(index);
    voice.pointer = static_cast<int>(pointer);
    voice.fraction = fractionOf(part);
    voice.ldata = ldata;
    voice.rdata = rdata;
  }

  const int16_t* data;
  std::ptrdiff_t mirror;
  double unit;
  double lvol;
  double rvol;
  uint32_t step;
  std::ptrdiff_t delta;
  std::ptrdiff_t index;
  std::ptrdiff_t pointer;
  uint32_t part;
  double ldata;
  double rdata;
};

// n frames of a hold run (see holdRun).
void holdFrames(SBChannel& voice, Sample* frames, int n) {
  HoldRun run(voice);
  const int i = run.held(frames, 0, n);
  if (i < n) {
    if (voice.mute) {
      run.silent(i, n);
    } else if (voice.dir != 0) {
      run.fetched<true>(frames, i, n);
    } else {
      run.fetched<false>(frames, i, n);
    }
  }
  run.store(voice);
}

// n frames of a hold run, moved over without mixing: every frame's position follows from the one
// before as it does in HoldRun (a frame that holds does not move the position it holds), so after n
// frames the position stands where n additions of the step put it, and the output is the point there
// if the position moved at all, else what it held.
void skipHoldFrames(SBChannel& voice, int n) {
  HoldRun run(voice);
  const auto moved = [&run](int frames) {
    return uint64_t{run.part} + uint64_t{run.step} * static_cast<uint64_t>(frames);
  };
  const uint64_t beforeLast = moved(n - 1);
  const uint64_t atEnd = moved(n);
  const std::ptrdiff_t lastIndex =
      run.index + run.delta * (n - 1) + static_cast<std::ptrdiff_t>(beforeLast >> 32);
  const bool fetched = lastIndex != run.pointer;
  run.pointer = lastIndex;
  run.index = run.index + run.delta * n + static_cast<std::ptrdiff_t>(atEnd >> 32);
  run.part = static_cast<uint32_t>(atEnd);
  if (fetched) {
    if (voice.mute) {
      run.ldata = 0;
      run.rdata = 0;
    } else if (run.mirror != 0) {
      run.take<true>();
    } else {
      run.take<false>();
    }
  }
  run.store(voice);
}

void skipFastVoice(SBChannel& voice, int count) {
  int i = 0;
  Sample unheard;
  while (i < count && voice.enabled) {
    const int run = holdRun(voice, count - i);
    if (run > 0) {
      skipHoldFrames(voice, run);
      i += run;
    } else if (fastFrame(voice, unheard)) {
      ++i;
    } else {
      break;
    }
  }
}

void mixFastVoice(SBChannel& voice, Sample* frames, int count) {
  int i = 0;
  while (i < count && voice.enabled) {
    const int run = holdRun(voice, count - i);
    if (run > 0) {
      holdFrames(voice, frames + i, run);
      i += run;
    } else if (fastFrame(voice, frames[i])) {
      ++i;
    } else {
      break;
    }
  }
}

// ---- accurate: linear interpolation, crossfade and ramps ----

// The interpolating path computes a point as a fixed-point number with 32 fraction bits (held in a
// double, exactly: a 16-bit point needs 48 bits), so that a clear run interpolates in integers. A
// sample's fixed unit turns it into a value in -1 ... 1.
double fixedUnit(const SBSample& sample) { return sample.unit / FIXED_ONE; }

// One playing position of a voice: the current sample's, or the faded-out previous one's.
struct Head {
  const SBSample& sample;
  int& pointer;
  int& length;
  int& dir;
  double& fraction;
};

// The interpolated point, in fixed units.
double interpolate(const Head& head) {
  const int16_t* data = head.sample.data.data();
  // Only a one-point ping-pong loop at the start of the data turns back at point 0; the point before it
  // does not exist, so the loop's own point stands in for it.
  const int neighbour = std::max(head.pointer + head.dir, 0);
  const double here = data[head.pointer];
  return (here + (data[neighbour] - here) * head.fraction) * FIXED_ONE;
}

// The interpolated point as a value in -1 ... 1.
double interpolatedValue(const Head& head) { return interpolate(head) * fixedUnit(head.sample); }

// Moves the whole points gathered in fraction in the playing direction, stopping at the boundary;
// points carried beyond it go back into fraction so that the wrap passes them on.
void advance(const Head& head) {
  const int whole = static_cast<int>(head.fraction);
  head.fraction -= whole;
  const int64_t target = int64_t{head.pointer} + int64_t{head.dir} * whole;
  const int64_t beyond = head.dir > 0 ? target - head.length : head.length - target;
  if (beyond > 0) {
    head.fraction += static_cast<double>(beyond);
    head.pointer = head.length;
  } else {
    head.pointer = static_cast<int>(target);
  }
}

// The position has reached its boundary: continue the loop, or report that the sample has ended.
bool wrapAccurate(const Head& head) {
  const SBSample& sample = head.sample;
  if (!sample.looped()) return false;
  if (!sample.pingPong()) {
    head.pointer = sample.loopStart;
    head.length = sample.length;
  } else if (head.dir > 0) {
    head.pointer = sample.length - 1;
    head.length = sample.loopStart;
    head.dir = -1;
  } else {
    head.fraction -= 1;
    head.pointer = sample.loopStart;
    head.length = sample.length;
    head.dir = 1;
  }
  // A step longer than the loop would carry more than a whole loop into fraction at every wrap and let
  // it grow without end; dropping whole loop lengths keeps the position within the loop.
  if (head.fraction >= sample.loopLen) head.fraction = std::fmod(head.fraction, sample.loopLen);
  return true;
}

Head currentHead(SBChannel& voice) {
  return {*voice.sample, voice.pointer, voice.length, voice.dir, voice.fraction};
}
Head oldHead(SBChannel& voice) {
  return {*voice.oldSample, voice.oldPointer, voice.oldLength, voice.oldDir, voice.oldFraction};
}

// One frame of a retrigger crossfade: the new sample fades in while the old one (if it still sounds)
// fades out. Without MIX the frame is only moved over: nothing is interpolated or added.
template <bool MIX>
void crossfadeFrame(SBChannel& voice, double value, Sample& frame) {
  double left = value * voice.lmixRampU;
  double right = value * voice.rmixRampU;
  if (voice.oldSample) {
    const Head old = oldHead(voice);
    const double oldValue = !MIX || voice.mute ? 0 : interpolatedValue(old);
    voice.oldFraction += voice.oldSpeed;
    if (voice.oldFraction > 1) advance(old);
    left += oldValue * voice.lmixRampD;
    right += oldValue * voice.rmixRampD;
    voice.lmixRampD -= voice.lmixDeltaD;
    voice.rmixRampD -= voice.rmixDeltaD;
  }
  if constexpr (MIX) {
    frame.l += left;
    frame.r += right;
  }
  voice.lmixRampU += voice.lmixDeltaU;
  voice.rmixRampU += voice.rmixDeltaU;
  --voice.mixCounter;
  if (voice.oldSample && voice.oldPointer == voice.oldLength && !wrapAccurate(oldHead(voice))) {
    voice.oldSample = nullptr;
    voice.oldPointer = 0;
  }
}

// One frame while a crossfade runs; false when the voice has reached the end of its sample.
template <bool MIX>
bool crossfadedFrame(SBChannel& voice, Sample& frame) {
  const Head head = currentHead(voice);
  const double value = !MIX || voice.mute ? 0 : interpolatedValue(head);
  voice.fraction += voice.speed;
  if (voice.fraction >= 1) advance(head);
  crossfadeFrame<MIX>(voice, value, frame);
  return voice.pointer != voice.length || wrapAccurate(head);
}

// What changes the gains during a plain run: nothing, the volume ramp, or the panning ramp (which
// runs only while no volume ramp does).
enum class Ramp { NONE, VOLUME, PANNING };

// The gains of a plain run, in locals that the compiler can keep in registers (the frames are doubles
// like the voice's fields, which would otherwise be reloaded every frame). They take points in fixed
// units. A panning ramp moves the pan gains and takes the voice's gains from them anew each frame.
template <Ramp RAMP>
struct RunGains {
  RunGains(const SBChannel& voice, double pointUnit)
      : l(voice.lvol),
        r(voice.rvol),
        ldelta(RAMP == Ramp::PANNING ? voice.lpanDelta : voice.lvolDelta),
        rdelta(RAMP == Ramp::PANNING ? voice.rpanDelta : voice.rvolDelta),
        lpan(voice.lpan),
        rpan(voice.rpan),
        volume(voice.volume),
        scale(voice.mute ? 0.0 : pointUnit),
        lfixed(l * scale),
        rfixed(r * scale) {}

  // Whether every frame adds zeros: no ramp runs and both gains are 0 (or the voice is muted).
  bool silent() const { return RAMP == Ramp::NONE && lfixed == 0 && rfixed == 0; }

  // How many frames the ramp still runs for.
  static int framesLeft(const SBChannel& voice) {
    return RAMP == Ramp::PANNING ? voice.panCounter : voice.volCounter;
  }

  void emit(Sample& frame, double fixed) {
    if constexpr (RAMP == Ramp::NONE) {
      // The gains hold still: they are scaled once.
      frame.l += fixed * lfixed;
      frame.r += fixed * rfixed;
      return;
    }
    frame.l += fixed * (l * scale);
    frame.r += fixed * (r * scale);
    if constexpr (RAMP == Ramp::VOLUME) {
      l += ldelta;
      r += rdelta;
    } else if constexpr (RAMP == Ramp::PANNING) {
      lpan += ldelta;
      rpan += rdelta;
      l = volume * lpan;
      r = volume * rpan;
    }
  }

  // Moves the gains on by frames frames without emitting any (one frame exactly as emit moves them).
  void pass(int frames) {
    if constexpr (RAMP == Ramp::VOLUME) {
      l += ldelta * frames;
      r += rdelta * frames;
    } else if constexpr (RAMP == Ramp::PANNING) {
      lpan += ldelta * frames;
      rpan += rdelta * frames;
      l = volume * lpan;
      r = volume * rpan;
    }
  }

  // Hands the gains back to the voice after frames frames.
  void store(SBChannel& voice, int frames) const {
    voice.lvol = l;
    voice.rvol = r;
    if constexpr (RAMP == Ramp::VOLUME) voice.volCounter -= frames;
    if constexpr (RAMP == Ramp::PANNING) {
      voice.lpan = lpan;
      voice.rpan = rpan;
      voice.panCounter -= frames;
    }
  }

  double l;
  double r;
  double ldelta;
  double rdelta;
  double lpan;
  double rpan;
  double volume;
  double scale;   // the fixed unit of the sample's points, or 0 for a muted voice
  double lfixed;  // without a ramp: l x scale
  double rfixed;
};

// Frames [i, end), none of which reaches the boundary, from a fraction below 1, with the position as a
// whole point and a 32-bit binary fraction (see FIXED_ONE). The points are interpolated in integers by
// that fraction, which makes the fixed-point value directly; it differs from the floating-point
// interpolation only far below anything a 16-bit output can show.
template <int DIR, Ramp RAMP, bool MIX>
void clearFrames(const int16_t* data, int& pointer, double& fraction, double speed, RunGains<RAMP>& gains,
                 Sample* frames, int i, int end) {
  const auto whole = static_cast<uint64_t>(speed);
  const uint32_t step = binaryFraction(speed - static_cast<double>(whole));
  uint32_t part = binaryFraction(fraction);
  std::ptrdiff_t p = pointer;
  const auto walk = [&p](uint64_t points) {
    p += DIR > 0 ? static_cast<std::ptrdiff_t>(points) : -static_cast<std::ptrdiff_t>(points);
  };
  if (!MIX || gains.silent()) {
    // Nothing to add (or only zeros): the position and the gains move on as far as mixing would move
    // them.
    const auto frameCount = static_cast<uint64_t>(end - i);
    const uint64_t moved = part + uint64_t{step} * frameCount;
    walk(whole * frameCount + (moved >> 32));
    part = static_cast<uint32_t>(moved);
    if constexpr (!MIX) gains.pass(end - i);
    i = end;
  }
  // Two frames a pass halve the loop's own counting and branching.
#pragma GCC unroll 2
  for (; i < end; ++i) {
    const int64_t here = data[p];
    const int64_t towards = data[p + DIR] - here;
    gains.emit(frames[i], static_cast<double>(here * (int64_t{1} << 32) + towards * part));
    part += step;
    walk(whole + (part < step ? 1 : 0));
  }
  pointer = static_cast<int>(p);
  fraction = fractionOf(part);
}

// The interpolating path moved on by frames frames of a forward loop at once, where that gives exactly
// what stepping would: the position then runs on by the step every frame and falls back by the loop's
// length each time it reaches the end, and with the position and the step whole 32-bit binary
// fractions of a point (as the tracker's steps are) every sum is exact. Such a position after n frames
// is plain arithmetic. False, leaving the head as it was, where that does not hold or where the loop's
// end would not be reached.
bool foldForwardLoop(const Head& head, double speed, int frames) {
  const SBSample& sample = head.sample;
  using Fixed = __int128;
  const auto fixed = [](double value, Fixed& to) {
    const double scaled = value * FIXED_ONE;
    if (!(scaled >= 0) || scaled != std::floor(scaled) || scaled > 0x1p62) return false;
    to = static_cast<Fixed>(scaled);
    return true;
  };
  Fixed step = 0;
  Fixed part = 0;
  // The fraction, as a double, must hold a position within the loop to the 32-bit fraction.
  constexpr int LARGEST_LOOP = 1 << 20;
  if (!sample.looped() || sample.pingPong() || head.dir <= 0 || head.length != sample.length ||
      sample.loopLen > LARGEST_LOOP || !fixed(speed, step) || step == 0 || !fixed(head.fraction, part))
    return false;
  const Fixed one = static_cast<Fixed>(FIXED_ONE);
  const Fixed end = Fixed{sample.length} * one;
  const Fixed loop = Fixed{sample.loopLen} * one;
  const Fixed start = Fixed{head.pointer} * one + part;
  const Fixed after = start + Fixed{frames} * step;
  if (frames < 2 || after - step < end) return false;
  // Where the position stands after a number of frames that reaches the end at least once.
  const auto wrapped = [&](Fixed unwrapped) { return end - loop + (unwrapped - end) % loop; };
  const Fixed before = wrapped(after - step);  // a frame earlier
  const Fixed at = wrapped(after);
  if (before + step >= end) {
    // The last frame wrapped: the position stands at the loop's start, with what it carried over.
    head.pointer = sample.loopStart;
    head.fraction = static_cast<double>(at - end + loop) / FIXED_ONE;
  } else {
    head.pointer = static_cast<int>(at / one);
    head.fraction = static_cast<double>(at % one) / FIXED_ONE;
  }
  return true;
}

// The plain run of the interpolating path: no crossfade, at most one ramp (the common case: envelopes
// change the volume or the panning every tick). Frames that cannot reach the boundary run
// without watching for it (one frame is kept in hand against rounding); the frame that may reach it
// goes through the full step. Returns where it stopped: at count, at the end of the volume ramp, or
// after the frame in which the voice ended.
template <Ramp RAMP, bool MIX>
int plainFrames(SBChannel& voice, Sample* frames, int i, int count) {
  int pointer = voice.pointer;
  int length = voice.length;
  int dir = voice.dir;
  double fraction = voice.fraction;
  const Head head{*voice.sample, pointer, length, dir, fraction};
  const int16_t* data = voice.sample->data.data();
  const double speed = voice.speed;
  RunGains<RAMP> gains(voice, fixedUnit(*voice.sample));
  if constexpr (RAMP != Ramp::NONE) count = std::min(count, i + RunGains<RAMP>::framesLeft(voice));
  const int first = i;
  if constexpr (!MIX) {
    if (foldForwardLoop(head, speed, count - i)) {
      gains.pass(count - i);
      i = count;
    }
  }
  while (i < count) {
    const double room = (dir > 0 ? length - pointer : pointer - length) - fraction;
    const double clear = room <= 0 ? 0 : speed > 0 ? room / speed - 1 : static_cast<double>(count - i);
    const int end = i + std::max(static_cast<int>(std::min(clear, static_cast<double>(count - i))), 0);
    // A wrap may leave the fraction outside 0 ... 1 (points carried over, or the turn of a ping-pong
    // loop); the frames until it is back inside step as the full path does.
    for (; i < end && !(fraction >= 0 && fraction < 1); ++i) {
      if constexpr (MIX) {
        gains.emit(frames[i], interpolate(head));
      } else {
        gains.pass(1);
      }
      fraction += speed;
      if (fraction >= 1) advance(head);
    }
    if (i < end) {
      if (dir > 0) {
        clearFrames<1, RAMP, MIX>(data, pointer, fraction, speed, gains, frames, i, end);
      } else {
        clearFrames<-1, RAMP, MIX>(data, pointer, fraction, speed, gains, frames, i, end);
      }
      i = end;
    }
    if (i >= count) break;
    const double value = MIX ? interpolate(head) : 0;
    fraction += speed;
    if (fraction >= 1) advance(head);
    if constexpr (MIX) {
      gains.emit(frames[i], value);
    } else {
      gains.pass(1);
    }
    ++i;
    if (pointer == length && !wrapAccurate(head)) {
      voice.enabled = 0;
      break;
    }
  }
  voice.pointer = pointer;
  voice.length = length;
  voice.dir = dir;
  voice.fraction = fraction;
  gains.store(voice, i - first);
  return i;
}

// Mixes a voice into frames [0, count), or with MIX false moves it on as mixing would (frames is then
// unused: the few frames of a crossfade go to a frame that nobody hears).
template <bool MIX>
void accurateVoice(SBChannel& voice, Sample* frames, int count) {
  Sample unheard;
  int i = 0;
  while (i < count && voice.enabled) {
    if (voice.mixCounter) {
      if (!crossfadedFrame<MIX>(voice, MIX ? frames[i] : unheard)) voice.enabled = 0;
      ++i;
    } else if (voice.volCounter) {
      i = plainFrames<Ramp::VOLUME, MIX>(voice, frames, i, count);
    } else if (voice.panCounter) {
      i = plainFrames<Ramp::PANNING, MIX>(voice, frames, i, count);
    } else {
      i = plainFrames<Ramp::NONE, MIX>(voice, frames, i, count);
    }
  }
}

// The accurate path reads the point after pointer, so a start at or beyond the end begins on the last
// point, from which the next step reaches the end.
int accurateStart(const SBSample& sample, int offset) { return std::clamp(offset, 0, sample.length - 1); }

// Frames at the output rate that last as long as frames at OUTPUT_RATE.
int atRate(int frames, int rate) {
  return std::max(static_cast<int>(std::lround(static_cast<double>(frames) * rate / OUTPUT_RATE)), 1);
}

}  // namespace

void Soundblaster::retune(double stepScale) {
  crossfadeFrames = atRate(CROSSFADE_FRAMES, rate());
  shortRampFrames = atRate(SHORT_RAMP_FRAMES, rate());
  // Voices that are playing keep their pitch until the replayer next sets it.
  const bool accuratePath = player && player->quality;
  for (SBChannel& voice : channels) {
    if (accuratePath) {
      voice.speed = safeStep(voice.speed * stepScale);
      voice.oldSpeed = safeStep(voice.oldSpeed * stepScale);
    } else {
      const double step = safeStep((voice.delta + voice.speed) * stepScale);
      voice.delta = static_cast<int>(step);
      voice.speed = step - voice.delta;
    }
  }
}

void Soundblaster::setup(int count) {
  channels.assign(static_cast<size_t>(std::max(count, 0)), SBChannel{});
  for (size_t i = 0; i + 1 < channels.size(); ++i) channels[i].next = &channels[i + 1];
}

void Soundblaster::initialize() {
  CoreMixer::initialize();
  for (SBChannel* voice = firstVoice(); voice; voice = voice->next) voice->initialize();
}

void Soundblaster::tickFast() {
  if (!player) return;
  player->process();
  player->fast();
}

void Soundblaster::tickAccurate() {
  if (!player) return;
  player->process();
  player->accurate();
}

void Soundblaster::fast(AudioBlock& block) {
  pull(
      block, [this] { tickFast(); }, [this](int pos, int count) { mixFast(pos, count); }, [](int) {});
}

void Soundblaster::accurate(AudioBlock& block) {
  pull(
      block, [this] { tickAccurate(); }, [this](int pos, int count) { mixAccurate(pos, count); }, [](int) {});
}

long long Soundblaster::skipFast(long long frames) {
  return skipFrames(
      frames, [this] { tickFast(); }, [this](int count) { advanceFast(count); },
      [this](int pos, int count) { mixFast(pos, count); }, [](int) {});
}

long long Soundblaster::skipAccurate(long long frames) {
  return skipFrames(
      frames, [this] { tickAccurate(); }, [this](int count) { advanceAccurate(count); },
      [this](int pos, int count) { mixAccurate(pos, count); }, [](int) {});
}

void Soundblaster::advanceFast(int count) {
  for (SBChannel* voice = firstVoice(); voice; voice = voice->next) {
    if (voice->enabled) skipFastVoice(*voice, count);
  }
}

void Soundblaster::advanceAccurate(int count) {
  for (SBChannel* voice = firstVoice(); voice; voice = voice->next) {
    if (voice->enabled) accurateVoice<false>(*voice, nullptr, count);
  }
}

void Soundblaster::mixFast(int pos, int count) {
  for (SBChannel* voice = firstVoice(); voice; voice = voice->next) {
    if (voice->enabled) mixFastVoice(*voice, buffer.data() + pos, count);
  }
}

void Soundblaster::mixAccurate(int pos, int count) {
  for (SBChannel* voice = firstVoice(); voice; voice = voice->next) {
    if (voice->enabled) accurateVoice<true>(*voice, buffer.data() + pos, count);
  }
}

void Soundblaster::updateFast(SBChannel& voice, const SBUpdate& update) const {
  if (update.trigger) {
    voice.index = std::max(update.offset, 0);
    voice.pointer = -1;  // differs from index, so the first frame fetches
    voice.dir = 0;
    voice.fraction = 0;
    voice.sample = update.sample;
    voice.length = update.sample ? update.sample->length : 0;
    voice.enabled = playable(update.sample) ? 1 : 0;
  }
  if (update.updateVolume) {
    voice.volume = update.gain;
    voice.lvol = update.gain * voice.lpan;
    voice.rvol = update.gain * voice.rpan;
  }
  if (update.updatePanning) {
    voice.panning = update.panning;
    voice.lpan = update.lpan;
    voice.rpan = update.rpan;
    voice.lvol = voice.volume * voice.lpan;
    voice.rvol = voice.volume * voice.rpan;
  }
  if (update.updatePitch) {
    const double step = safeStep(update.step * pitchFactor());
    voice.delta = static_cast<int>(step);
    voice.speed = step - voice.delta;
  }
}

void Soundblaster::updateAccurate(SBChannel& voice, const SBUpdate& update) const {
  const int rampFrames = tickFrames();
  if (update.trigger) {
    if (voice.sample) {
      voice.mixCounter = crossfadeFrames;
      voice.oldSample = nullptr;
      voice.oldPointer = -1;
      if (voice.enabled) {
        voice.oldDir = voice.dir;
        voice.oldFraction = voice.fraction;
        voice.oldSpeed = voice.speed;
        voice.oldSample = voice.sample;
        voice.oldPointer = voice.pointer;
        voice.oldLength = voice.length;
        voice.lmixRampD = voice.lvol;
        voice.lmixDeltaD = voice.lvol / crossfadeFrames;
        voice.rmixRampD = voice.rvol;
        voice.rmixDeltaD = voice.rvol / crossfadeFrames;
      }
    }
    voice.dir = 1;
    voice.fraction = 0;
    voice.sample = update.sample;
    voice.enabled = playable(update.sample) ? 1 : 0;
    voice.length = update.sample ? update.sample->length : 0;
    voice.pointer = voice.enabled ? accurateStart(*update.sample, update.offset) : 0;
  }
  if (!voice.enabled) {
    voice.volCounter = 0;
    voice.panCounter = 0;
    return;
  }
  if (update.updateVolume) {
    const double left = update.gain * update.lpan;
    const double right = update.gain * update.rpan;
    if (update.gain != voice.volume && voice.mixCounter == 0) {
      voice.volCounter = update.shortRamp ? shortRampFrames : rampFrames;
      voice.lvolDelta = (left - voice.lvol) / voice.volCounter;
      voice.rvolDelta = (right - voice.rvol) / voice.volCounter;
    } else {
      voice.lvol = left;
      voice.rvol = right;
    }
    voice.volume = update.gain;
  }
  if (update.updatePanning) {
    if (update.panning != voice.panning && voice.mixCounter == 0 && voice.volCounter == 0) {
      voice.panCounter = rampFrames;
      voice.lpanDelta = (update.lpan - voice.lpan) / voice.panCounter;
      voice.rpanDelta = (update.rpan - voice.rpan) / voice.panCounter;
    } else {
      voice.lpan = update.lpan;
      voice.rpan = update.rpan;
    }
    voice.panning = update.panning;
  }
  if (update.updatePitch) voice.speed = safeStep(update.step * pitchFactor());
  if (voice.mixCounter) {
    voice.lmixRampU = 0;
    voice.lmixDeltaU = voice.lvol / crossfadeFrames;
    voice.rmixRampU = 0;
    voice.rmixDeltaU = voice.rvol / crossfadeFrames;
  }
}

}  // namespace trackplay
