#pragma once

#include <SDL.h>

#include <string>

#include "trackplay/core/AudioOutput.h"

namespace trackplay::platform {

// Plays blocks through SDL2's audio queue. Nothing runs on SDL's audio thread: the event loop calls
// serviceAll() every iteration, which tops up each running output's queue from its producer, so every
// block request happens on the one event thread and no state needs a lock.
class SdlAudioOutput : public AudioOutput {
 public:
  // Frames kept queued ahead of the device: enough to ride over a slow frame of the event loop.
  static constexpr int DEFAULT_LEAD_FRAMES = 16384;

  // rate: the frames per second the producer makes, at which the device is opened.
  explicit SdlAudioOutput(int leadFrames = DEFAULT_LEAD_FRAMES, int rate = OUTPUT_RATE)
      : lead(leadFrames), rate(rate) {}
  ~SdlAudioOutput() override;

  // Opens the audio device ahead of the first start, so that a host can tell the user at once that
  // there is none; false with SDL's reason. start() opens it too, and only logs a failure.
  bool open(std::string& error);

  void start(double startMs) override;
  void stop() override;
  double positionMs() const override;
  // The position at the end of what has been queued: where the producer stands, ahead of what is heard.
  double queuedToMs() const;

  // Queues more sound where needed and reports ends; call once per event-loop iteration.
  static void serviceAll();
  // Makes play() without an output use SdlAudioOutput.
  static void makeDefault();

 private:
  void service();
  int queuedFrames() const;

  SDL_AudioDeviceID device = 0;
  int lead;
  int rate;
  double startPosition = 0;
  long long framesQueued = 0;
  bool lastQueued = false;
  double stoppedAt = -1;  // position at the last stop
  AudioBlock block;
};

}  // namespace trackplay::platform
