/*
 * Keeps the replaceable factory for default outputs and the offline output's pull step, which
 * renders one block per call until a short one ends the sound.
 */
#include "trackplay/core/AudioOutput.h"

namespace trackplay {

namespace {
AudioOutput::Factory& defaultFactory() {
  static AudioOutput::Factory factory;
  return factory;
}
}  // namespace

void AudioOutput::setDefaultFactory(Factory factory) { defaultFactory() = std::move(factory); }

std::shared_ptr<AudioOutput> AudioOutput::makeDefault() {
  if (auto& factory = defaultFactory()) return factory();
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
