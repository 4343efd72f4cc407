#pragma once

#include "trackplay/core/SBSample.h"

namespace trackplay {

// One voice of the PC mixer. A plain record: the mixer walks it, the replayer programs it once per tick
// through Soundblaster::updateFast / updateAccurate. Some fields mean different things on the two paths
// (see the comments); a voice is played by one path from initialize() on.
struct SBChannel {
  // Clears the playing state at each playback start; next and mute keep their values.
  void initialize() {
    SBChannel* keptNext = next;
    const int keptMute = mute;
    *this = SBChannel{};
    next = keptNext;
    mute = keptMute;
  }

  SBChannel* next = nullptr;  // the voice at the following index of Soundblaster::channels, or none
  int mute = 0;               // non-zero: silent, but the position keeps running
  int enabled = 0;
  const SBSample* sample = nullptr;  // not owned; stays set after the voice has stopped

  int length = 0;       // fast: the sample's end; accurate: the boundary the position runs towards
  int index = 0;        // fast: integer position for the next frame
  int pointer = 0;      // current integer position (fast: the one last fetched)
  int delta = 0;        // fast: whole points of the step
  double fraction = 0;  // position between pointer and the next point
  double speed = 0;     // fast: fractional part of the step; accurate: the whole step
  int dir = 0;          // fast: 0 forward, else the mirror base of a ping-pong pass; accurate: +1 / -1

  // accurate: the previous sample's state while it fades out under a retrigger
  const SBSample* oldSample = nullptr;
  int oldLength = 0;
  int oldPointer = 0;
  double oldFraction = 0;
  double oldSpeed = 0;
  int oldDir = 0;

  double volume = 0;
  double lvol = 0;
  double rvol = 0;
  int panning = 128;
  double lpan = 0.5;
  double rpan = 0.5;
  double ldata = 0;  // fast: the held output of the last fetched point
  double rdata = 0;

  // accurate: retrigger crossfade (U fades the new sample in, D the old one out)
  int mixCounter = 0;
  double lmixRampU = 0;
  double lmixDeltaU = 0;
  double rmixRampU = 0;
  double rmixDeltaU = 0;
  double lmixRampD = 0;
  double lmixDeltaD = 0;
  double rmixRampD = 0;
  double rmixDeltaD = 0;

  // accurate: volume and panning ramps
  int volCounter = 0;
  double lvolDelta = 0;
  double rvolDelta = 0;
  int panCounter = 0;
  double lpanDelta = 0;
  double rpanDelta = 0;
};

// What a replayer hands one voice for the coming tick. Only the requested parts are applied; the pan
// position and its gains are always given, because a volume ramp aims at gain x pan gain.
struct SBUpdate {
  bool trigger = false;  // start sample at offset (points)
  const SBSample* sample = nullptr;
  int offset = 0;

  bool updateVolume = false;
  double gain = 0;
  bool shortRamp = false;  // accurate: ramp the change over 220 frames instead of a tick

  bool updatePanning = false;
  int panning = 128;  // 0 (left) ... 255 (right)
  double lpan = 0.5;  // L(panning)
  double rpan = 0.5;  // R(panning)

  bool updatePitch = false;
  double step = 0;  // points per output frame
};

}  // namespace trackplay
