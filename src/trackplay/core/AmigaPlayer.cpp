/*
 * Turns a replayer's common settings into values written straight to its Amiga mixer's fields.
 * Construction binds amiga first, because the setters dereference it unchecked.
 */
#include "trackplay/core/AmigaPlayer.h"

#include <algorithm>

namespace trackplay {

namespace {
std::shared_ptr<Amiga> orNew(std::shared_ptr<Amiga> mixer) {
  return mixer ? std::move(mixer) : std::make_shared<Amiga>();
}
}  // namespace

AmigaPlayer::AmigaPlayer(std::shared_ptr<Amiga> mixer) : CorePlayer(orNew(mixer)) {
  amiga = std::static_pointer_cast<Amiga>(hardware);
  channels = 4;
  endian = Endian::Big;
  // Inside a constructor this runs AmigaPlayer's own ntsc, even if a derived replayer overrides
  // it.
  ntsc(0);
  speed = 6;
  tempo = 125;
}

void AmigaPlayer::ntsc(int value) {
  standard = value;
  amiga->clock = value ? Amiga::NTSC_CLOCK : Amiga::PAL_CLOCK;
  // One second of 44 100 frames split into 60 or 50 ticks.
  amiga->samplesTick = value ? 735 : 882;
}

double AmigaPlayer::timerTick(int counts) const {
  // Frames of 122 timer periods, the unit the trackers' tempo tables count in.
  constexpr double PAL_FRAMES = 7.58437970472;
  constexpr double NTSC_FRAMES = 7.5152005551;
  // On PAL, 14187 counts give 14187 / 122 * 7.58438, about 881.96 frames.
  return counts / 122.0 * (standard ? NTSC_FRAMES : PAL_FRAMES);
}

void AmigaPlayer::stereo(double value) {
  value = std::clamp(value, 0.0, 1.0);
  // Scaling the untouched panning, not the old level, keeps repeated calls from compounding.
  for (AmigaChannel& voice : amiga->channels) voice.level = value * voice.panning;
}

void AmigaPlayer::volume(double value) {
  amiga->master = std::clamp(value, 0.0, 1.0) * Amiga::DEFAULT_MASTER;
}

void AmigaPlayer::toggle(int channel) {
  if (channel < 0 || channel >= static_cast<int>(amiga->channels.size())) return;
  AmigaChannel& voice = amiga->channels[static_cast<size_t>(channel)];
  voice.mute = voice.mute ? 0 : 1;
}

}  // namespace trackplay
