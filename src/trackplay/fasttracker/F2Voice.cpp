// The mechanisms of one XM voice: note reset, vibrato, tremolo, tremor, tone portamento and the
// instrument's automatic vibrato.

#include "trackplay/core/Vibrato.h"
#include "trackplay/fasttracker/F2Player.h"

namespace trackplay {

namespace {

constexpr int TREMOR_SOUNDING = 0x80;

}  // namespace

void F2Voice::reset() {
  volume = sample->volume;
  panning = sample->panning;
  finetune = (sample->finetune >> 3) << 2;
  keyoff = 0;
  volDelta = 0;
  fadeEnabled = 0;
  fadeDelta = 0;
  autoVibratoPos = 0;
  autoSweepPos = 0;
  vibDelta = 0;
  vibratoReset = 0;
  fadeVolume = 65536;
  autoSweep = 1;
  // Waveform controls of 4 and above keep the wave running across notes.
  if ((waveControl & 15) < 4) vibratoPos = 0;
  if ((waveControl >> 4) < 4) tremoloPos = 0;
}

void F2Voice::vibrato() {
  const int wave = vibratoWave(vibratoPos, waveControl);
  vibDelta = (wave * vibratoDepth) >> 7;
  if (vibratoPos > 31) vibDelta = -vibDelta;
  vibratoPos = (vibratoPos + vibratoSpeed) & 63;
  flags |= F2Player::UPDATE_PERIOD;
}

void F2Voice::tremolo() {
  const int i = tremoloPos & 31;
  int wave;
  switch ((waveControl >> 4) & 3) {
    case 0:
      wave = VIBRATO[static_cast<size_t>(i)];
      break;
    case 1:
      // FastTracker II quirk: the ramp turns over with the vibrato's half wave, not the tremolo's.
      wave = vibratoPos > 31 ? 255 - i * 8 : i * 8;
      break;
    default:
      wave = 255;
      break;
  }
  volDelta = (wave * tremoloDepth) >> 6;
  if (tremoloPos > 31) volDelta = -volDelta;
  tremoloPos = (tremoloPos + tremoloSpeed) & 63;
  flags |= F2Player::UPDATE_VOLUME;
}

// FastTracker II keeps the phase in bit 7 of the count (set: sounding) and counts each phase down from
// its length less one; an instrument number starts the count again, with the sounding phase. The silent
// phase mutes the output only: the volume itself stays, and a volume command sounds again.
void F2Voice::tremor() {
  int phase = tremorPos & TREMOR_SOUNDING;
  int count = (tremorPos & 0x7F) - 1;
  if (count < 0) {
    phase ^= TREMOR_SOUNDING;
    count = phase ? tremorOn : tremorOff;
  }
  tremorPos = phase | count;
  tremorSilent = !phase;
  flags |= F2Player::UPDATE_VOLUME | F2Player::SHORT_RAMP;
}

void F2Voice::aimPortamento(int target) {
  const int current = glissPeriod ? glissPeriod : period;
  portaPeriod = target;
  portaDir = target == current ? PORTA_NONE : target > current ? PORTA_DOWN : PORTA_UP;
}

// FastTracker II quirk: the target stays after it is reached, until a note with a tone portamento names
// another, and so does the direction, which reaching the target turns to "down" whichever way the
// slide came: a portamento without a note after a slide down past a target reached from below goes
// back up to it, but after a slide up past it (the period now below the target) snaps to it at once.
void F2Voice::tonePortamento() {
  if (portaDir == PORTA_NONE) return;
  if (glissPeriod == 0) glissPeriod = period;
  bool reached;
  if (portaDir == PORTA_UP) {
    glissPeriod -= portaSpeed * 4;
    reached = glissPeriod <= portaPeriod;
  } else {
    glissPeriod += portaSpeed * 4;
    reached = glissPeriod >= portaPeriod;
  }
  // Glissando rounds to whole semitones of the linear table (64 period units), halves upwards.
  period = glissando ? ((glissPeriod + 32) >> 6) << 6 : glissPeriod;
  if (reached) {
    period = portaPeriod;
    glissPeriod = 0;
    portaDir = PORTA_DOWN;
  }
  flags |= F2Player::UPDATE_PERIOD;
}

int F2Voice::autoVibrato() {
  const F2Instrument& instrument = *playing;
  autoVibratoPos = (autoVibratoPos + instrument.vibratoSpeed) & 255;
  int value;
  switch (instrument.vibratoType) {
    case 0:
      value = F2Player::AUTOVIBRATO[static_cast<size_t>(autoVibratoPos)];
      break;
    case 1:
      value = autoVibratoPos < 128 ? -64 : 64;
      break;
    case 2:
      value = ((64 + (autoVibratoPos >> 1)) & 127) - 64;
      break;
    case 3:
      value = ((64 - (autoVibratoPos >> 1)) & 127) - 64;
      break;
    default:
      value = 0;
      break;
  }
  value *= instrument.vibratoDepth;
  if (autoSweep) {
    const int sweep = instrument.vibratoSweep;
    if (sweep == 0) {
      autoSweep = 0;
    } else if (autoSweepPos > sweep) {
      if (autoSweepPos & 2) value = value * autoSweepPos / sweep;
      autoSweep = 0;
    } else {
      ++autoSweepPos;
      value = value * autoSweepPos / sweep;
    }
  }
  flags |= F2Player::UPDATE_PERIOD;
  return value >> 6;
}

}  // namespace trackplay
