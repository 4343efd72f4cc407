#include "trackplay/core/AudioOutput.h"

#include <mutex>

namespace trackplay {

namespace {
// The one piece of state that every player shares: players on other threads may start while the
// platform sets it, so it is read and written under a lock (play() without an output is the only reader).
struct DefaultFactory {
  std::mutex lock;
  AudioOutput::Factory factory;
};

DefaultFactory& defaultFactory() {
  static DefaultFactory shared;
  return shared;
}
}  // namespace

void AudioOutput::setDefaultFactory(Factory factory) {
  DefaultFactory& shared = defaultFactory();
  const std::lock_guard<std::mutex> held(shared.lock);
  shared.factory = std::move(factory);
}

std::shared_ptr<AudioOutput> AudioOutput::makeDefault() {
  Factory factory;
  {
    DefaultFactory& shared = defaultFactory();
    const std::lock_guard<std::mutex> held(shared.lock);
    factory = shared.factory;
  }
  if (factory) return factory();
  return std::make_shared<OfflineOutput>();
}

void OfflineOutput::start(double startMs) {
  running = true;
  startPosition = startMs;
  framesDone = 0;
}

const AudioBlock& OfflineOutput::pull() {
  block.clear();
  if (!running || !request(block)) return block;
  framesDone += block.frames();
  if (block.frames() < LAST_BLOCK_FRAMES) {
    // Cleared before the report, so that a listener that calls start() again leaves the output
    // running.
    running = false;
    reportEnd();
  }
  return block;
}

}  // namespace trackplay
