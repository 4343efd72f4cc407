// The volume column, the effects and the envelopes of the XM replayer.

#include <algorithm>
#include <array>
#include <cstdint>

#include "trackplay/core/Vibrato.h"
#include "trackplay/fasttracker/F2Player.h"

namespace trackplay {

namespace {

int high(int param) { return param >> 4; }
int low(int param) { return param & 15; }

// Envelope accumulators of a broken definition (frames running backwards) never meet their next point
// and keep adding; they wrap as every integer of the replayer does.
int wrappingAdd(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int slope(const F2Point& from, const F2Point& to) {
  const int frames = to.frame - from.frame;
  return frames ? (to.value - from.value) * 256 / frames : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Volume column

void F2Player::volumeColumnFirstTick(F2Voice& voice, const F2Row& row) {
  const int v = row.volume;
  const int y = low(v);
  if (v >= 0x10 && v <= 0x50) {
    voice.volume = v - 16;
    voice.flags |= UPDATE_VOLUME | SHORT_RAMP;
    return;
  }
  switch (high(v)) {
    case VX_FINE_VOLUME_SLIDE_DOWN:
      voice.volume = std::max(voice.volume - y, 0);
      voice.flags |= UPDATE_VOLUME;
      break;
    case VX_FINE_VOLUME_SLIDE_UP:
      voice.volume = std::min(voice.volume + y, 64);
      voice.flags |= UPDATE_VOLUME;
      break;
    case VX_SET_VIBRATO_SPEED:
      if (y) voice.vibratoSpeed = y;
      break;
    case VX_VIBRATO:
      if (y) voice.vibratoDepth = y * 4;
      break;
    case VX_SET_PANNING:
      voice.panning = y * 16;
      voice.flags |= UPDATE_PANNING;
      break;
    case VX_TONE_PORTAMENTO:
      if (y) voice.portaSpeed = y * 16;
      break;
    default:
      break;
  }
}

void F2Player::volumeColumnOtherTick(F2Voice& voice, const F2Row& row) {
  const int y = low(row.volume);
  switch (high(row.volume)) {
    case VX_VOLUME_SLIDE_DOWN:
      voice.volume = std::max(voice.volume - y, 0);
      voice.flags |= UPDATE_VOLUME;
      break;
    case VX_VOLUME_SLIDE_UP:
      voice.volume = std::min(voice.volume + y, 64);
      voice.flags |= UPDATE_VOLUME;
      break;
    case VX_VIBRATO:
      voice.vibrato();
      break;
    case VX_PANNING_SLIDE_LEFT:
      voice.panning = std::max(voice.panning - y, 0);
      voice.flags |= UPDATE_PANNING;
      break;
    case VX_PANNING_SLIDE_RIGHT:
      voice.panning = std::min(voice.panning + y, 255);
      voice.flags |= UPDATE_PANNING;
      break;
    case VX_TONE_PORTAMENTO:
      voice.tonePortamento();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------------
// Effects on the row's first tick

void F2Player::effectFirstTick(F2Voice& voice, const F2Row& row) {
  const int xy = row.param;
  const int x = high(xy);
  const int y = low(xy);
  switch (row.effect) {
    case FX_PORTAMENTO_UP:
      if (xy) voice.portaU = xy * 4;
      break;
    case FX_PORTAMENTO_DOWN:
      if (xy) voice.portaD = xy * 4;
      break;
    case FX_TONE_PORTAMENTO:
      if (xy && high(row.volume) != VX_TONE_PORTAMENTO) voice.portaSpeed = xy;
      break;
    case FX_VIBRATO:
      voice.vibratoReset = 1;
      break;
    case FX_TONE_PORTA_VOLUME_SLIDE:
      if (xy) voice.volSlide = xy;
      break;
    case FX_VIBRATO_VOLUME_SLIDE:
      if (xy) voice.volSlide = xy;
      voice.vibratoReset = 1;
      break;
    case FX_TREMOLO:
      if (x) voice.tremoloSpeed = x;
      if (y) voice.tremoloDepth = y;
      break;
    case FX_SET_PANNING:
      voice.panning = xy;
      voice.flags |= UPDATE_PANNING;
      break;
    case FX_SAMPLE_OFFSET:
      // FastTracker II quirk: the offset and its memory are taken only by a note that starts, not
      // beside a tone portamento; an offset beyond the sample's end stops the voice at the trigger.
      if (voice.flags & UPDATE_TRIGGER) {
        if (xy) voice.offsetMemory = xy;
        voice.sampleOffset = voice.offsetMemory * 256;
      }
      break;
    case FX_VOLUME_SLIDE:
      if (xy) voice.volSlide = xy;
      break;
    case FX_POSITION_JUMP:
      nextOrder = xy;
      if (xy >= length)
        complete = 1;
      else
        nextPosition = 0;
      jumpMet = true;
      patternOffset = 0;
      break;
    case FX_SET_VOLUME:
      voice.volume = xy;
      voice.flags |= UPDATE_VOLUME | SHORT_RAMP;
      break;
    case FX_PATTERN_BREAK:
      nextPosition = (x * 10 + y) * channels;
      patternOffset = 0;
      if (!jumpMet) {
        nextOrder = order + 1;
        if (nextOrder >= length) {
          complete = 1;
          // FastTracker II goes on at the break's row where the song restarts.
          patternOffset = nextPosition;
          nextPosition = -1;
        }
      }
      break;
    case FX_EXTENDED_EFFECTS:
      extendedFirstTick(voice, row);
      break;
    case FX_SET_SPEED:
      // FastTracker II quirk: speed 0 halts the song after this tick.
      if (xy == 0) hardware->complete(1);
      if (xy > 0 && xy < 32) timer = xy;
      if (xy >= 32) hardware->samplesTick = 110250 / xy;
      break;
    case FX_SET_GLOBAL_VOLUME:
      master = std::min(xy, 64);
      voice.flags |= UPDATE_VOLUME;
      break;
    case FX_GLOBAL_VOLUME_SLIDE:
      if (xy) voice.volSlideMaster = xy;
      break;
    case FX_SET_ENVELOPE_POSITION:
      if (voice.instrument) {
        const F2Instrument& instrument = *voice.instrument;
        if (instrument.volEnabled) setEnvelopePosition(voice.volEnvelope, instrument.volData, xy);
        // FastTracker II quirk: the panning envelope's position is set when the volume envelope has
        // its sustain flag, whatever the panning envelope's own flags.
        if (instrument.volData.flags & ENVELOPE_SUSTAIN)
          setEnvelopePosition(voice.panEnvelope, instrument.panData, xy);
      }
      break;
    case FX_PANNING_SLIDE:
      if (xy) voice.panSlide = xy;
      break;
    case FX_MULTI_RETRIG_NOTE:
      if (x) voice.retrigx = x;
      if (y) voice.retrigy = y;
      // FastTracker II quirk: the count runs on the first tick too, unless a volume of 1 or more is set
      // beside it.
      if (row.volume <= 0x10 || row.volume > 0x50) multiRetrig(voice, row);
      break;
    case FX_TREMOR:
      if (xy) {
        voice.tremorOn = x;
        voice.tremorOff = y;
      }
      break;
    case FX_EXTRA_FINE_PORTAMENTO:
      if (x == 1) {
        if (y) voice.xtraPortaU = y;
        slidePeriod(voice, -voice.xtraPortaU);
      } else if (x == 2) {
        if (y) voice.xtraPortaD = y;
        slidePeriod(voice, voice.xtraPortaD);
      }
      break;
    default:
      break;
  }
}

void F2Player::extendedFirstTick(F2Voice& voice, const F2Row& row) {
  const int y = low(row.param);
  switch (high(row.param)) {
    case EX_FINE_PORTAMENTO_UP:
      if (y) voice.finePortaU = y * 4;
      slidePeriod(voice, -voice.finePortaU);
      break;
    case EX_FINE_PORTAMENTO_DOWN:
      if (y) voice.finePortaD = y * 4;
      slidePeriod(voice, voice.finePortaD);
      break;
    case EX_GLISSANDO_CONTROL:
      voice.glissando = y;
      break;
    case EX_VIBRATO_CONTROL:
      voice.waveControl = (voice.waveControl & 0xF0) | y;
      break;
    case EX_PATTERN_LOOP:
      if (y == 0) {
        voice.patternLoopRow = position;
      } else {
        voice.patternLoop = voice.patternLoop ? voice.patternLoop - 1 : y;
        if (voice.patternLoop) {
          nextPosition = voice.patternLoopRow;
          // FastTracker II quirk: the loop's jump leaves its row as the one where the next pattern
          // begins, unless a jump or break names another.
          patternOffset = voice.patternLoopRow;
        }
      }
      break;
    case EX_TREMOLO_CONTROL:
      voice.waveControl = (voice.waveControl & 0x0F) | (y << 4);
      break;
    case EX_FINE_VOLUME_SLIDE_UP:
      if (y) voice.fineSlideU = y;
      voice.volume += voice.fineSlideU;
      voice.flags |= UPDATE_VOLUME;
      break;
    case EX_FINE_VOLUME_SLIDE_DOWN:
      if (y) voice.fineSlideD = y;
      voice.volume -= voice.fineSlideD;
      voice.flags |= UPDATE_VOLUME;
      break;
    case EX_PATTERN_DELAY:
      patternDelay = y * timer;
      break;
    case EX_RETRIG_NOTE:
      // FastTracker II quirk: E90 retriggers once, on the first tick.
      if (y == 0) voice.flags |= UPDATE_TRIGGER;
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------------
// Effects on the other ticks

void F2Player::effectOtherTick(F2Voice& voice, const F2Row& row) {
  const int xy = row.param;
  const int x = high(xy);
  const int y = low(xy);
  switch (row.effect) {
    case FX_ARPEGGIO:
      if (xy) arpeggio(voice, xy);
      break;
    case FX_PORTAMENTO_UP:
      slidePeriod(voice, -voice.portaU);
      break;
    case FX_PORTAMENTO_DOWN:
      slidePeriod(voice, voice.portaD);
      break;
    case FX_TONE_PORTAMENTO:
      voice.tonePortamento();
      break;
    case FX_VIBRATO:
      if (x) voice.vibratoSpeed = x;
      if (y) voice.vibratoDepth = y * 4;
      voice.vibrato();
      break;
    case FX_TONE_PORTA_VOLUME_SLIDE:
      voice.tonePortamento();
      volumeSlide(voice);
      break;
    case FX_VIBRATO_VOLUME_SLIDE:
      voice.vibrato();
      volumeSlide(voice);
      break;
    case FX_TREMOLO:
      voice.tremolo();
      break;
    case FX_VOLUME_SLIDE:
      volumeSlide(voice);
      break;
    case FX_EXTENDED_EFFECTS:
      extendedOtherTick(voice, x, y);
      break;
    case FX_GLOBAL_VOLUME_SLIDE:
      if (high(voice.volSlideMaster))
        master = std::min(master + high(voice.volSlideMaster), 64);
      else if (low(voice.volSlideMaster))
        master = std::max(master - low(voice.volSlideMaster), 0);
      voice.flags |= UPDATE_VOLUME;
      break;
    case FX_KEYOFF:
      if (tick == xy) keyOff(voice);
      break;
    case FX_PANNING_SLIDE:
      if (high(voice.panSlide))
        voice.panning = std::min(voice.panning + high(voice.panSlide), 255);
      else if (low(voice.panSlide))
        voice.panning = std::max(voice.panning - low(voice.panSlide), 0);
      voice.flags |= UPDATE_PANNING;
      break;
    case FX_MULTI_RETRIG_NOTE:
      multiRetrig(voice, row);
      break;
    case FX_TREMOR:
      voice.tremor();
      break;
    default:
      break;
  }
}

void F2Player::extendedOtherTick(F2Voice& voice, int command, int argument) {
  if (command == EX_RETRIG_NOTE && argument && tick % argument == 0) {
    restartInstrument(voice, voice.instrument);
    voice.flags |= UPDATE_VOLUME | UPDATE_PANNING | UPDATE_TRIGGER;
  } else if (command == EX_NOTE_CUT && tick == argument) {
    voice.volume = 0;
    voice.flags |= UPDATE_VOLUME;
  }
}

void F2Player::arpeggio(F2Voice& voice, int param) {
  // FastTracker II quirk: the tracker counts a row's ticks down and looks the step up in a table of 16
  // entries (0, 1, 2, 0, 1, 2, ...), which above 16 ticks per row reads on into the vibrato table, all
  // of whose entries but the first play the second note.
  const int down = timer - tick % timer;
  const int entry = down < 16 ? down % 3 : VIBRATO[static_cast<size_t>(down - 16) & 31];
  if (entry == 0) {
    voice.arpDelta = 0;
  } else {
    const int semitones = entry == 1 ? high(param) : low(param);
    voice.arpDelta = arpeggioPeriod(voice, semitones) - voice.period;
  }
  voice.flags |= UPDATE_PERIOD;
}

int F2Player::arpeggioPeriod(const F2Voice& voice, int semitones) const {
  const int period = linear ? voice.period - 64 * semitones : amiga(voice.note + semitones, voice.finetune);
  // FastTracker II quirk: an arpeggio note stops at C-8 without finetune, below the highest note.
  return std::max(period, notePeriod(ARPEGGIO_HIGHEST, 0));
}

// FastTracker II quirk: the period is 16 bits wide and read as signed where a slide is limited. A slide
// up stops at 1; a slide down stops at 31999 only when it lands on 32000 ... 32767: beyond that the
// period reads as negative, slides on and wraps past 65535 to the highest notes.
void F2Player::slidePeriod(F2Voice& voice, int delta) {
  const auto slid = static_cast<int16_t>(voice.period + delta);
  if (delta < 0)
    voice.period = slid < 1 ? 1 : slid & 0xFFFF;
  else
    voice.period = slid >= 32000 ? 31999 : slid & 0xFFFF;
  voice.flags |= UPDATE_PERIOD;
}

void F2Player::volumeSlide(F2Voice& voice) {
  if (high(voice.volSlide))
    voice.volume += high(voice.volSlide);
  else if (low(voice.volSlide))
    voice.volume -= low(voice.volSlide);
  voice.flags |= UPDATE_VOLUME;
}

// FastTracker II counts the ticks across rows, from the last instrument number on (a note alone does
// not start the count again), and sets a volume or panning of the volume column again at each
// retrigger.
void F2Player::multiRetrig(F2Voice& voice, const F2Row& row) {
  if (++voice.retrigCount < voice.retrigy) return;
  voice.retrigCount = 0;
  if (voice.retrigx) retrig(voice);
  setVolumeOrPanning(voice, row.volume, true);
  voice.flags |= UPDATE_TRIGGER;
}

// The volume, or the panning when it is taken, that a volume column byte sets.
void F2Player::setVolumeOrPanning(F2Voice& voice, int volume, bool panning) {
  if (volume >= 0x10 && volume <= 0x50) {
    voice.volume = volume - 16;
    voice.flags |= UPDATE_VOLUME | SHORT_RAMP;
  } else if (panning && high(volume) == VX_SET_PANNING) {
    voice.panning = low(volume) << 4;
    voice.flags |= UPDATE_PANNING;
  }
}

void F2Player::retrig(F2Voice& voice) {
  // The volume steps of the actions 1 ... 5 and 9 ... 13; the others scale or restore the volume.
  static constexpr std::array<int, 16> STEPS = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
  int& v = voice.volume;
  switch (voice.retrigx) {
    case 6:
      v = v * 2 / 3;
      break;
    case 7:
      v >>= 1;
      break;
    case 8:
      v = voice.sample->volume;
      break;
    case 14:
      v = (v * 3) >> 1;
      break;
    case 15:
      v *= 2;
      break;
    default:
      v += STEPS[static_cast<size_t>(voice.retrigx & 15)];
      break;
  }
  v = std::clamp(v, 0, 64);
  voice.flags |= UPDATE_VOLUME;
}

// ---------------------------------------------------------------------------------------------------
// Envelopes

void F2Player::envelope(const F2Voice& voice, F2Envelope& state, const F2Data& data, bool releasable) {
  const F2Point* point = &data.points[static_cast<size_t>(state.position)];
  if (state.frame == point->frame) {
    if ((data.flags & ENVELOPE_LOOP) && state.position == data.loopEnd) {
      state.position = data.loopStart;
      point = &data.points[static_cast<size_t>(state.position)];
      state.frame = point->frame;
    }
    if (state.position >= data.total - 1) {
      state.value = point->value;
      state.stopped = 1;
      return;
    }
    // FastTracker II quirk: a key-off releases a panning envelope only before it reaches its sustain;
    // once held there, it holds for good.
    if ((data.flags & ENVELOPE_SUSTAIN) && state.position == data.sustain &&
        (!voice.keyoff || (!releasable && state.held))) {
      state.value = point->value;
      state.held = 1;
      return;
    }
    ++state.position;
    state.delta = slope(*point, data.points[static_cast<size_t>(state.position)]);
    state.fraction = point->value * 256;
  } else {
    state.fraction = wrappingAdd(state.fraction, state.delta);
  }
  state.value = state.fraction >> 8;
  ++state.frame;
}

void F2Player::setEnvelopePosition(F2Envelope& state, const F2Data& data, int frame) {
  const int total = data.total;
  int found = 0;
  while (found < total && data.points[static_cast<size_t>(found)].frame <= frame) ++found;
  // A first point beyond the frame (never in a valid file) counts as reached.
  state.position = std::max(found - 1, 0);
  if ((data.flags & ENVELOPE_LOOP) && state.position == data.loopEnd) {
    state.position = data.loopStart;
    frame = data.points[static_cast<size_t>(state.position)].frame;
    state.frame = frame;
  }
  if (state.position >= total - 1) {
    state.value = data.points[static_cast<size_t>(total - 1)].value;
    state.stopped = 1;
    return;
  }
  const F2Point& from = data.points[static_cast<size_t>(state.position)];
  const F2Point& to = data.points[static_cast<size_t>(state.position) + 1];
  state.stopped = 0;
  state.frame = frame;
  if (frame > from.frame) ++state.position;
  state.delta = slope(from, to);
  state.fraction = from.value * 256;
}

}  // namespace trackplay
