#include "platform/audio/SdlAudioOutput.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace trackplay::platform {

namespace {
constexpr int BYTES_PER_FRAME = 2 * sizeof(float);

std::vector<SdlAudioOutput*>& running() {
  static std::vector<SdlAudioOutput*> outputs;
  return outputs;
}
}  // namespace

SdlAudioOutput::~SdlAudioOutput() {
  stop();
  if (device) SDL_CloseAudioDevice(device);
}

bool SdlAudioOutput::open(std::string& error) {
  if (device) return true;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!device) error = SDL_GetError();
  return device != 0;
}

void SdlAudioOutput::start(double startMs) {
  stop();
  if (std::string error; !open(error)) {
    std::fprintf(stderr, "audio: %s\n", error.c_str());
    return;
  }
  // A start where the last stop left off is a resume: the sound already queued (rendered, not yet
  // heard) plays first, so a pause loses nothing. Any other start begins afresh.
  const bool resume = startMs > 0 && startMs == stoppedAt;
  if (!resume) {
    SDL_ClearQueuedAudio(device);
    startPosition = startMs;
    framesQueued = 0;
    lastQueued = false;
  }
  running().push_back(this);
  service();
  SDL_PauseAudioDevice(device, 0);
}

// The device stays open (paused, its queue kept) until the output is destroyed.
void SdlAudioOutput::stop() {
  if (std::erase(running(), this) == 0) return;
  stoppedAt = positionMs();
  SDL_PauseAudioDevice(device, 1);
}

int SdlAudioOutput::queuedFrames() const {
  return device ? static_cast<int>(SDL_GetQueuedAudioSize(device) / BYTES_PER_FRAME) : 0;
}

double SdlAudioOutput::positionMs() const {
  return startPosition + static_cast<double>(framesQueued - queuedFrames()) * 1000.0 / rate;
}

double SdlAudioOutput::queuedToMs() const {
  return startPosition + static_cast<double>(framesQueued) * 1000.0 / rate;
}

void SdlAudioOutput::service() {
  while (!lastQueued && queuedFrames() < lead) {
    if (!request(block)) return;
    const int frames = block.frames();
    if (frames > 0) SDL_QueueAudio(device, block.data(), static_cast<Uint32>(frames * BYTES_PER_FRAME));
    framesQueued += frames;
    lastQueued = frames < LAST_BLOCK_FRAMES;
  }
  if (lastQueued && queuedFrames() == 0) {
    stop();
    reportEnd();
  }
}

void SdlAudioOutput::serviceAll() {
  // service() may stop an output (and a listener may start another), so walk a copy.
  const std::vector<SdlAudioOutput*> outputs = running();
  for (SdlAudioOutput* output : outputs)
    if (std::find(running().begin(), running().end(), output) != running().end()) output->service();
}

void SdlAudioOutput::makeDefault() {
  AudioOutput::setDefaultFactory([] { return std::make_shared<SdlAudioOutput>(); });
}

}  // namespace trackplay::platform
