#include "trackplay/trackers/PTPlayer.h"

#include <algorithm>

#include "trackplay/trackers/ModLayout.h"

namespace trackplay {

namespace {

bool isExtended(int step, int command) { return (step & 0xFF0) == (0xE00 | command << 4); }

// Speed and depth share one remembered byte; each non-zero nibble of the parameter replaces its own.
int rememberNibbles(int stored, int param) {
  // A zero nibble keeps the old one: stored 0x48 with param 0x06 gives 0x46.
  if (param & 0xF0) stored = (stored & 0x0F) | (param & 0xF0);
  if (param & 0x0F) stored = (stored & 0xF0) | (param & 0x0F);
  return stored;
}

// Index (0 to 36) of the first entry of a finetune row that is at or below period.
int rowSearch(int finetune, int period) {
  int i = 0;
  while (i < ModPlayer::ROW - 1 && periodAt(finetune + i) > period) ++i;
  return i;
}

}  // namespace

PTPlayer::PTPlayer(std::shared_ptr<Amiga> mixer) : ModPlayer(std::move(mixer)) {
  for (size_t i = 0; i + 1 < voices.size(); ++i) voices[i].next = &voices[i + 1];
}

void PTPlayer::force(int value) {
  // Without a loaded song there is nothing to play in any variant.
  if (patterns.empty()) {
    version = 0;
    return;
  }
  // Values outside 1 to 3 go to the nearest variant. The vibrato shift must change with it, as
  // vibrato reads only vibratoDepth.
  version = std::clamp(value, PROTRACKER_10, PROTRACKER_12);
  vibratoDepth = version == PROTRACKER_10 ? 6 : 7;
}

void PTPlayer::loader(ByteStream& stream) {
  // A declined load leaves no song behind that force could bring back.
  patterns.clear();
  for (auto& slot : samples) slot.reset();
  const auto layout = ModLayout::read(stream, {"M.K.", "M!K!"});
  if (!layout) return;
  title = layout->title;
  version = PROTRACKER_10;

  int total = 0;
  for (size_t s = 1; s < samples.size(); ++s) {
    const ModHeader& header = layout->headers[s - 1];
    if (!header.length) continue;
    PTSample sample;
    header.copyTo(sample, total);
    // Only the low nibble of the finetune byte is a finetune; the table has sixteen rows.
    sample.finetune = (header.finetune & 0x0F) * ROW;
    sample.realLen = header.length;
    total += sample.length;
    samples[s] = sample;
  }

  length = layout->length;  // the byte after it, a restart position, is not used by these trackers
  restart = 0;
  setOrder(layout->order);

  const int cells = layout->patternCount() * ModLayout::CELLS_PER_PATTERN;
  requireCells(stream, cells);
  patterns.resize(static_cast<size_t>(cells));
  for (PTRow& row : patterns) {
    const uint32_t c = stream.readUnsignedInt();
    static_cast<AmigaRow&>(row) = decodeCell(c);
    row.step = static_cast<int>(c);
    if (row.sample > 31 || !samples[static_cast<size_t>(row.sample)]) row.sample = 0;
    if (row.effect == FX_SET_SPEED && row.param > 31) version = PROTRACKER_11;
    if (row.effect == FX_PANNING) version = PROTRACKER_12;
  }

  amiga->store(stream, total);
  for (auto& slot : samples) {
    if (!slot) continue;
    PTSample& sample = *slot;
    // ProTracker quirk: a loop of two words or less from the start is no loop.
    placeLoop(sample, sample.loop || sample.repeat > 4);
    muteStart(sample.pointer, 2);
  }

  samples[0] = silentSample<PTSample>();
  loaded = amiga->memory;
  vibratoDepth = version == PROTRACKER_10 ? 6 : 7;
}

void PTPlayer::initialize() {
  tempo = 125;
  speed = 6;
  rewind();
  patternBreak = patternDelay = breakPos = nextSamplesTick = 0;
  AmigaPlayer::initialize();
  // trackplay: every playback starts from the samples as loaded, not as the last one left them.
  std::copy(loaded.begin(), loaded.end(), amiga->memory.begin());
  resetVoices(voices, &*samples[0]);
}

void PTPlayer::process() {
  // ProTracker quirk: the tracker sets a new tempo into its timer, which runs out the tick it was read
  // on at the old one.
  if (nextSamplesTick) {
    amiga->samplesTick = nextSamplesTick;
    nextSamplesTick = 0;
  }
  if (tick == 0 && !patternDelay)
    readRow();
  else
    effects();
  advanceTick();
}

void PTPlayer::readRow() {
  const int base = rowStart();
  for (PTVoice* voice = &voices[0]; voice; voice = voice->next) {
    readVoice(*voice, patterns[static_cast<size_t>(base + voice->index)]);
    if (version >= PROTRACKER_11) settleFirstTick(*voice);
  }
  for (PTVoice* voice = &voices[0]; voice; voice = voice->next) {
    AmigaChannel& chan = *voice->channel;
    if (voice->enabled == 1) chan.enabled(1);
    chan.pointer = voice->loopPtr;
    chan.length = voice->repeat;
  }
}

void PTPlayer::readVoice(PTVoice& voice, const PTRow& row) {
  AmigaChannel& chan = *voice.channel;
  voice.enabled = 0;
  if (voice.step == 0) chan.period(voice.period);
  voice.step = row.step;
  voice.effect = row.effect;
  voice.param = row.param;

  if (row.sample) {
    const PTSample& sample = *samples[static_cast<size_t>(row.sample)];
    voice.sample = &sample;
    voice.pointer = sample.pointer;
    voice.length = sample.length;
    voice.loopPtr = voice.funkWave = sample.loopPtr;
    voice.repeat = sample.repeat;
    voice.finetune = sample.finetune;
    voice.volume = sample.volume;
    chan.volume(sample.volume);
  }

  if (!row.note) {
    moreEffects(voice);
    return;
  }
  if (isExtended(voice.step, EX_FINETUNE)) {
    voice.finetune = (voice.param & 15) * ROW;
  } else if (voice.effect == FX_TONE_PORTAMENTO || voice.effect == FX_TONE_PORTAMENTO_VOLUME_SLIDE) {
    aimPortamento(voice, row.note);
    moreEffects(voice);
    return;
  } else if (voice.effect == FX_SAMPLE_OFFSET) {
    // ProTracker quirk: the offset runs here and again after the restart, so the voice's pointer moves
    // twice while the channel starts at the position moved once.
    moreEffects(voice);
  }
  startNote(voice, row);
}

// ProTracker quirk (1.1 and later): the replay code ends a row's first tick at the voice's own volume,
// and at its own period unless the row's effect is one it runs on that tick (9, B to F), so what a
// vibrato, arpeggio or tremolo added ends with its row; a note delayed beyond its row sounds at its
// pitch from the next row on.
void PTPlayer::settleFirstTick(PTVoice& voice) {
  AmigaChannel& chan = *voice.channel;
  chan.volume(voice.volume);
  if (voice.effect < FX_SAMPLE_OFFSET || voice.effect == FX_VOLUME_SLIDE) chan.period(voice.period);
}

void PTPlayer::aimPortamento(PTVoice& voice, int note) {
  if (note == voice.period) {
    voice.portaPeriod = 0;
    return;
  }
  int i = voice.finetune + rowSearch(voice.finetune, note);
  // ProTracker quirk: on the negative finetune rows the target is the entry before the match.
  if (voice.finetune >= 8 * ROW) --i;
  voice.portaPeriod = periodAt(i);
  voice.portaDir = voice.portaPeriod > voice.period ? 0 : 1;
}

void PTPlayer::startNote(PTVoice& voice, const PTRow& row) {
  AmigaChannel& chan = *voice.channel;
  voice.period = periodAt(voice.finetune + rowSearch(0, row.note));
  if (isExtended(voice.step, EX_NOTE_DELAY)) {
    if (voice.funkSpeed) updateFunk(voice);
    extended(voice);
    return;
  }
  if (voice.vibratoWave < 4) voice.vibratoPos = 0;
  if (voice.tremoloWave < 4) voice.tremoloPos = 0;
  chan.enabled(0);
  chan.pointer = voice.pointer;
  chan.length = voice.length;
  chan.period(voice.period);
  voice.enabled = 1;
  moreEffects(voice);
}

void PTPlayer::advanceTick() {
  if (++tick < speed) return;
  tick = 0;
  int row = patternPos + 4;
  if (patternDelay && --patternDelay) row -= 4;
  if (patternBreak) {
    songLoop.rewind(breakPos >> 2);  // the looped rows belong to this pass of the song
    patternBreak = 0;
    row = breakPos;
    breakPos = 0;
  }
  moveOn(row, breakPos);
  breakPos = 0;
  // A pattern delay repeats its row without reading it again.
  if (!patternDelay) arrive();
}

void PTPlayer::moreEffects(PTVoice& voice) {
  if (voice.funkSpeed) updateFunk(voice);
  switch (voice.effect) {
    case FX_SAMPLE_OFFSET:
      sampleOffset(voice);
      break;
    case FX_POSITION_JUMP:
      positionJump(voice.param);
      break;
    case FX_SET_VOLUME:
      setVolume(voice, voice.param);
      break;
    case FX_PATTERN_BREAK:
      patternBreakTo(voice.param);
      break;
    case FX_EXTENDED:
      extended(voice);
      break;
    case FX_SET_SPEED:
      setSpeed(voice.param);
      break;
    default:
      break;
  }
}

void PTPlayer::effects() {
  for (PTVoice* voice = &voices[0]; voice; voice = voice->next) tickEffect(*voice);
}

void PTPlayer::tickEffect(PTVoice& voice) {
  if (voice.funkSpeed) updateFunk(voice);
  if ((voice.step & 0xFFF) == 0) {
    voice.channel->period(voice.period);
    return;
  }
  // ProTracker quirk (1.1 and later): effects that do not set a pitch of their own set the voice's
  // period back on the other ticks, ending what a vibrato or arpeggio added.
  if (version >= PROTRACKER_11 && voice.effect >= FX_PANNING && voice.effect != FX_EXTENDED)
    voice.channel->period(voice.period);
  switch (voice.effect) {
    case FX_ARPEGGIO:
      arpeggio(voice);
      break;
    case FX_PORTAMENTO_UP:
      portamentoUp(voice, voice.param);
      break;
    case FX_PORTAMENTO_DOWN:
      portamentoDown(voice, voice.param);
      break;
    case FX_TONE_PORTAMENTO:
      if (voice.param) {
        voice.portaSpeed = voice.param;
        voice.param = 0;
      }
      tonePortamento(voice);
      break;
    case FX_VIBRATO:
      if (voice.param) voice.vibratoParam = rememberNibbles(voice.vibratoParam, voice.param);
      vibrato(voice);
      break;
    case FX_TONE_PORTAMENTO_VOLUME_SLIDE:
      tonePortamento(voice);
      volumeSlide(voice);
      break;
    case FX_VIBRATO_VOLUME_SLIDE:
      vibrato(voice);
      volumeSlide(voice);
      break;
    case FX_TREMOLO:
      tremolo(voice);
      break;
    case FX_VOLUME_SLIDE:
      volumeSlide(voice);
      break;
    case FX_EXTENDED:
      extended(voice);
      break;
    default:
      break;
  }
}

void PTPlayer::arpeggio(PTVoice& voice) {
  const int k = tick % 3;
  if (k == 0) {
    voice.channel->period(voice.period);
    return;
  }
  const int x = k == 1 ? voice.param >> 4 : voice.param & 15;
  voice.channel->period(periodAt(voice.finetune + rowSearch(voice.finetune, voice.period) + x));
}

void PTPlayer::portamentoUp(PTVoice& voice, int amount) {
  voice.period = trackplay::portamentoUp(voice.period, amount);
  voice.channel->period(voice.period);
}

void PTPlayer::portamentoDown(PTVoice& voice, int amount) {
  voice.period = trackplay::portamentoDown(voice.period, amount);
  voice.channel->period(voice.period);
}

void PTPlayer::tonePortamento(PTVoice& voice) {
  if (!approachTarget(voice)) return;
  voice.channel->period(voice.glissando ? periodAt(voice.finetune + rowSearch(voice.finetune, voice.period))
                                        : voice.period);
}

void PTPlayer::vibrato(PTVoice& voice) {
  voice.channel->period(
      voice.period + waveOffset(voice.vibratoPos, voice.vibratoWave, voice.vibratoParam & 15, vibratoDepth));
  voice.vibratoPos = waveStep(voice.vibratoPos, voice.vibratoParam);
}

void PTPlayer::tremolo(PTVoice& voice) {
  AmigaChannel& chan = *voice.channel;
  chan.period(voice.period);
  if (voice.param) voice.tremoloParam = rememberNibbles(voice.tremoloParam, voice.param);
  chan.volume(voice.volume + waveOffset(voice.tremoloPos, voice.tremoloWave, voice.tremoloParam & 15, 6));
  voice.tremoloPos = waveStep(voice.tremoloPos, voice.tremoloParam);
}

void PTPlayer::volumeSlide(PTVoice& voice) {
  voice.volume = slideVolume(voice.volume, voice.param);
  voice.channel->volume(voice.volume);
}

void PTPlayer::sampleOffset(PTVoice& voice) {
  if (voice.param) voice.offset = voice.param;
  const int bytes = voice.offset * 256;
  if (bytes >= voice.length) {
    voice.length = 2;
  } else {
    voice.pointer += bytes;
    voice.length -= bytes;
  }
}

void PTPlayer::positionJump(int param) {
  jumpBefore(param);
  breakPos = 0;
  jumpFlag = 1;
}

void PTPlayer::setVolume(PTVoice& voice, int param) {
  voice.volume = std::min(param, 64);
  voice.channel->volume(voice.volume);
}

void PTPlayer::patternBreakTo(int param) {
  // The parameter is two decimal digits.
  const int row = (param >> 4) * 10 + (param & 15);
  breakPos = row > 63 ? 0 : row * 4;
  jumpFlag = 1;
}

void PTPlayer::setSpeed(int param) {
  if (param == 0) return;
  if (param < 32)
    speed = param;
  else
    nextSamplesTick = 110250 / param;
}

void PTPlayer::extended(PTVoice& voice) {
  const int x = voice.param & 15;
  switch (voice.param >> 4) {
    case EX_FILTER:
      amiga->filter.active = x;
      break;
    case EX_FINE_PORTAMENTO_UP:
      if (tick == 0) portamentoUp(voice, x);
      break;
    case EX_FINE_PORTAMENTO_DOWN:
      if (tick == 0) portamentoDown(voice, x);
      break;
    case EX_GLISSANDO:
      voice.glissando = x;
      break;
    case EX_VIBRATO_CONTROL:
      voice.vibratoWave = x;
      break;
    case EX_FINETUNE:
      voice.finetune = x * ROW;
      break;
    case EX_PATTERN_LOOP:
      if (tick == 0) patternLoop(voice, x);
      break;
    case EX_TREMOLO_CONTROL:
      voice.tremoloWave = x;
      break;
    case EX_KARPLUS_STRONG:
      karplusStrong(voice);
      break;
    case EX_RETRIGGER:
      // ProTracker quirk: on the first tick a row without a note retriggers too, so a sample number
      // beside E9x sounds at once, at the pitch the voice had.
      if (x && voice.period && (tick ? tick % x == 0 : !(voice.step & 0x0FFF0000))) retrigger(voice);
      break;
    case EX_FINE_VOLUME_UP:
      if (tick == 0) setVolume(voice, voice.volume + x);
      break;
    case EX_FINE_VOLUME_DOWN:
      if (tick == 0) fineVolumeDown(voice, x);
      break;
    case EX_NOTE_CUT:
      noteCut(voice, x);
      break;
    case EX_NOTE_DELAY:
      if (tick == x && voice.period) retrigger(voice);
      break;
    case EX_PATTERN_DELAY:
      if (tick == 0 && patternDelay == 0) patternDelay = x + 1;
      break;
    case EX_FUNK:
      if (tick == 0) funk(voice, x);
      break;
    default:
      break;
  }
}

void PTPlayer::patternLoop(PTVoice& voice, int x) {
  if (x == 0) {
    voice.loopPos = patternPos >> 2;
    return;
  }
  if (voice.loopCtr)
    --voice.loopCtr;
  else
    voice.loopCtr = x;
  if (voice.loopCtr) {
    breakPos = voice.loopPos * 4;
    patternBreak = 1;
  }
}

void PTPlayer::fineVolumeDown(PTVoice& voice, int x) {
  voice.volume = std::max(voice.volume - x, 0);
  voice.channel->volume(voice.volume);
}

void PTPlayer::noteCut(PTVoice& voice, int x) {
  if (tick != x) return;
  voice.volume = 0;
  voice.channel->volume(0);
}

void PTPlayer::funk(PTVoice& voice, int x) {
  voice.funkSpeed = x;
  if (x) updateFunk(voice);
}

void PTPlayer::retrigger(PTVoice& voice) {
  AmigaChannel& chan = *voice.channel;
  chan.enabled(0);
  chan.pointer = voice.pointer;
  chan.length = voice.length;
  chan.delay = 30;
  chan.enabled(1);
  chan.pointer = voice.loopPtr;
  chan.length = voice.repeat;
  chan.period(voice.period);
}

void PTPlayer::updateFunk(PTVoice& voice) {
  // Speed 15 reaches 128 on each call; speed 1 adds 5 and needs 26 calls. Any surplus is dropped.
  voice.funkPos += FUNKREP[static_cast<size_t>(voice.funkSpeed & 15)];
  if (voice.funkPos < 128) return;
  voice.funkPos = 0;
  AmigaChannel& chan = *voice.channel;
  if (version == PROTRACKER_10) {
    // Funk repeat: the loop window walks through the sample one loop length at a time.
    const int end = voice.pointer + voice.sample->realLen - voice.repeat;
    // end is the last start where a whole window fits: pointer 0, realLen 1000, loop 200 and
    // repeat 200 visit 400, 600 and 800, then 200 again.
    int p = voice.funkWave + voice.repeat;
    if (p > end) {
      p = voice.loopPtr;
      chan.length = voice.repeat;
    }
    chan.pointer = voice.funkWave = p;
    return;
  }
  // Invert loop: one byte of the loop is negated per step, until the next playback starts.
  int p = voice.funkWave + 1;
  // The position moves before use, so a 4-byte loop at 100 is negated in the order 101, 102, 103,
  // 100.
  if (p >= voice.loopPtr + voice.repeat) p = voice.loopPtr;
  voice.funkWave = p;
  if (p >= 0 && p < static_cast<int>(amiga->memory.size())) {
    int& value = amiga->memory[static_cast<size_t>(p)];
    value = -value;
  }
}

// E8x: each byte of the loop becomes the mean of itself and its successor; the loop's last byte is
// paired with its first, so the loop stays seamless as it smooths.
void PTPlayer::karplusStrong(const PTVoice& voice) {
  auto& memory = amiga->memory;
  const int size = static_cast<int>(memory.size());
  const int start = voice.loopPtr;
  const int end = std::min(start + voice.repeat, size) - 1;
  if (start < 0 || end <= start) return;
  // Going forward in place, each byte sees its successor's old value, but the last sees the first
  // already averaged: 8, 4, 0, 4 becomes 6, 2, 2, 5. extended calls this without a tick test, so
  // the smoothing repeats on each tick.
  for (int i = start; i < end; ++i)
    memory[static_cast<size_t>(i)] =
        (memory[static_cast<size_t>(i)] + memory[static_cast<size_t>(i) + 1]) / 2;
  memory[static_cast<size_t>(end)] =
      (memory[static_cast<size_t>(end)] + memory[static_cast<size_t>(start)]) / 2;
}

}  // namespace trackplay
