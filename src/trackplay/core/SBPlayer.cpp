/*
 * Gives a replayer its Soundblaster mixer, little-endian reading and interpolated playback by
 * default, with voices that toggle() can reach once setup() has made them.
 */
#include "trackplay/core/SBPlayer.h"

namespace trackplay {

namespace {
std::shared_ptr<Soundblaster> givenOrNew(std::shared_ptr<Soundblaster> mixer) {
  return mixer ? std::move(mixer) : std::make_shared<Soundblaster>();
}
}  // namespace

// The mixer member is taken from hardware because the parameter has already been moved from;
// givenOrNew() guarantees the type the cast assumes.
SBPlayer::SBPlayer(std::shared_ptr<Soundblaster> mixer)
    : CorePlayer(givenOrNew(std::move(mixer))), mixer(std::static_pointer_cast<Soundblaster>(hardware)) {
  endian = Endian::Little;
  quality = 1;
}

void SBPlayer::toggle(int channel) {
  if (channel < 0 || channel >= static_cast<int>(mixer->channels.size())) return;
  SBChannel& voice = mixer->channels[static_cast<size_t>(channel)];
  voice.mute = voice.mute ? 0 : 1;
}

void SBPlayer::setup() { mixer->setup(channels); }

void SBPlayer::initialize() {
  CorePlayer::initialize();
  timer = speed;
  master = 64;
}

}  // namespace trackplay
