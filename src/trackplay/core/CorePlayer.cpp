/*
 * Takes a song from loading through playing to its end. load() has the subclass fill in the model,
 * and a non-zero version then lets play(), pause() and stop() act. play() connects the mixer to an
 * output, which is held until pausing, stopping or the song's end releases it. soundPos carries
 * the pause position: play() initializes the song when it is 0 and otherwise resumes.
 */
#include "trackplay/core/CorePlayer.h"

#include "trackplay/zip/ZipFile.h"

namespace trackplay {

CorePlayer::CorePlayer(std::shared_ptr<CoreMixer> mixer) : hardware(std::move(mixer)) {
  hardware->player = this;
}

CorePlayer::~CorePlayer() {
  if (output) removeEvents();
  // Another replayer may have bound the mixer since; its binding must stay.
  if (hardware->player == this) hardware->player = nullptr;
}

int CorePlayer::load(ByteStream& stream) {
  hardware->reset();
  stream.position(0);
  version = 0;
  playSong = 0;
  lastSong = 0;
  ByteStream* source = &stream;
  // Declared outside the branch because source may point to it until loader() returns.
  ByteStream unzipped;
  if (ZipFile::isArchive(stream)) {
    unzipped = ZipFile::firstEntry(stream);
    if (unzipped.length() == 0) return 0;
    source = &unzipped;
  }
  source->endian = endian;
  source->position(0);
  loader(*source);
  if (version) setup();
  return version;
}

int CorePlayer::play(std::shared_ptr<AudioOutput> out) {
  if (!version) return 0;
  if (output) removeEvents();
  if (soundPos == 0) initialize();
  output = out ? std::move(out) : AudioOutput::makeDefault();
  CoreMixer* mixer = hardware.get();
  if (quality && mixer->hasAccuratePath())
    output->attach([mixer](AudioBlock& block) { mixer->accurate(block); });
  else
    output->attach([mixer](AudioBlock& block) { mixer->fast(block); });
  output->onEnd([this] { completeHandler(); });
  output->start(soundPos);
  soundPos = 0;
  return 1;
}

void CorePlayer::pause() {
  if (!version || !output) return;
  soundPos = output->positionMs();
  removeEvents();
}

void CorePlayer::stop() {
  if (!version) return;
  if (output) removeEvents();
  soundPos = 0;
  reset();
}

void CorePlayer::removeEvents() {
  output->stop();
  output->onEnd(nullptr);
  output->detach();
  output.reset();
}

void CorePlayer::completeHandler() {
  // Stopping first releases the output and zeroes soundPos, so a listener that calls play() starts
  // the song afresh.
  stop();
  // A listener may add or remove listeners; tell the ones registered when the song ended.
  const auto toTell = listeners;
  for (const auto& [id, listener] : toTell) listener();
}

int CorePlayer::addCompleteListener(std::function<void()> listener) {
  listeners.emplace_back(nextListenerId, std::move(listener));
  return nextListenerId++;
}

void CorePlayer::removeCompleteListener(int id) {
  std::erase_if(listeners, [id](const auto& entry) { return entry.first == id; });
}

void CorePlayer::force(int) { version = 0; }

void CorePlayer::initialize() {
  tick = 0;
  hardware->initialize();
  // Tempo 125 gives 882 frames a tick, 50 ticks a second at 44100 frames. A tempo of 0 keeps the
  // former tick length.
  if (tempo > 0) hardware->samplesTick = 110250 / tempo;
}

}  // namespace trackplay
