#include "trackplay/trackers/HMPlayer.h"

#include "trackplay/trackers/ModLayout.h"

namespace trackplay {

HMPlayer::HMPlayer(std::shared_ptr<Amiga> mixer) : ModPlayer(std::move(mixer)) {
  for (size_t i = 0; i + 1 < voices.size(); ++i) voices[i].next = &voices[i + 1];
}

void HMPlayer::loader(ByteStream& stream) {
  // trackplay: the tracker wrote "M&K!" as well as "FEST"; both are its files.
  patterns.clear();
  for (auto& slot : samples) slot.reset();
  auto layout = ModLayout::read(stream, {"FEST", "M&K!"});
  if (!layout) return;
  length = layout->length;
  // trackplay: a restart beyond the order list goes to its start.
  restart = layout->second < 128 ? layout->second : 0;
  title = layout->title;
  version = 1;

  std::array<bool, 256> banks{};
  int bankTotal = 0;
  int total = 0;
  for (int i = 1; i < 32; ++i) {
    const ModHeader& header = layout->headers[static_cast<size_t>(i - 1)];
    HMSample sample;
    if (header.name.starts_with("Mupp")) {
      const int slot = readMupp(stream, ModLayout::HEADER_OFFSET + (i - 1) * ModLayout::HEADER_SIZE, sample);
      banks[static_cast<size_t>(slot)] = true;
      // Pattern numbers count the slots without the banks.
      for (int& entry : layout->order)
        if (entry && entry >= slot) --entry;
      bankTotal += MUPP_BANK;
      samples[static_cast<size_t>(i)] = sample;
      continue;
    }
    if (!header.length) continue;
    header.copyTo(sample, total);
    if (header.name.starts_with("El")) sample.name = "El";
    sample.finetune = static_cast<int8_t>(header.finetune);
    total += sample.length;
    samples[static_cast<size_t>(i)] = sample;
  }

  setOrder(layout->order);
  readCells(stream, layout->patternCount(), banks);
  amiga->store(stream, total);
  for (auto& slot : samples) {
    if (!slot || slot->name == "Mupp") continue;
    slot->pointer += bankTotal;
    placeLoop(*slot, slot->loop != 0);
    muteStart(slot->pointer, 4);
  }
  samples[0] = silentSample<HMSample>();
}

// A Mupp header names the pattern slot that holds its waveform bank, which goes to chip memory.
// Returns the slot.
int HMPlayer::readMupp(ByteStream& stream, int header, HMSample& sample) {
  stream.position(header + 4);
  const int slot = stream.readUnsignedByte();
  // trackplay: a wave sequence that would run past the 64-entry tables stops at their end.
  sample.restart = std::min<int>(stream.readUnsignedByte(), 63);
  sample.waveLen = std::min<int>(stream.readUnsignedByte(), 63);
  stream.position(header + 24);
  sample.finetune = stream.readByte();
  sample.volume = stream.readUnsignedByte();
  sample.name = "Mupp";
  sample.length = sample.repeat = 32;

  const int bank = ModLayout::PATTERNS_OFFSET + slot * 1024;
  stream.position(bank + MUPP_BANK);
  for (int& wave : sample.waves)
    // trackplay: offsets beyond the bank's 28 waveforms play its last one.
    wave = std::min<int>(stream.readUnsignedByte(), MUPP_BANK / 32 - 1) * 32;
  for (int& volume : sample.volumes) volume = stream.readUnsignedByte() & 127;
  sample.pointer = amiga->store(stream, MUPP_BANK, bank);
  sample.loopPtr = sample.pointer;
  return slot;
}

// The pattern slots in file order, the waveform banks skipped.
void HMPlayer::readCells(ByteStream& stream, int count, const std::array<bool, 256>& banks) {
  int end = ModLayout::PATTERNS_OFFSET;
  for (int slot = 0, found = 0; found < count; ++slot, end += 1024)
    if (slot >= 256 || !banks[static_cast<size_t>(slot)]) ++found;
  if (stream.length() < end) throw EndOfDataError();

  patterns.resize(static_cast<size_t>(count) * ModLayout::CELLS_PER_PATTERN);
  auto cell = patterns.begin();
  for (int slot = 0, pos = ModLayout::PATTERNS_OFFSET; pos < end; ++slot, pos += 1024) {
    if (slot < 256 && banks[static_cast<size_t>(slot)]) continue;
    stream.position(pos);
    for (int i = 0; i < ModLayout::CELLS_PER_PATTERN; ++i) *cell++ = decodeCell(stream.readUnsignedInt());
  }
}

// trackplay: a cell naming an absent sample, or one above 31, selects the silent sample.
HMSample& HMPlayer::sampleFor(int number) {
  auto& slot = samples[static_cast<size_t>(number < 32 ? number : 0)];
  return slot ? *slot : *samples[0];
}

void HMPlayer::initialize() {
  AmigaPlayer::initialize();
  speed = 6;
  rewind();
  // trackplay: 882 frames on either clock. The tracker's own replay code, run on an emulated Amiga,
  // ticks at 882; 884 drifts a tick behind every 441 ticks.
  amiga->samplesTick = 882;
  resetVoices(voices, &*samples[0]);
}

void HMPlayer::process() {
  playTick(*this, &voices[0], patterns, &HMPlayer::readVoice, &HMPlayer::tickVoice);
}

int HMPlayer::finetuned(const HMVoice& voice, int period) const {
  return period + ((period * voice.sample->finetune) >> 8);
}

void HMPlayer::readVoice(HMVoice& voice, const AmigaRow& row) {
  AmigaChannel& chan = *voice.channel;
  voice.enabled = 0;
  voice.effect = row.effect;
  voice.param = row.param;
  if (row.sample) {
    HMSample& sample = sampleFor(row.sample);
    voice.sample = &sample;
    voice.volume2 = sample.volume;
    voice.handler = sample.name == "Mupp" ? 1 : 0;
    if (voice.handler) {
      sample.loopPtr = sample.pointer + sample.waves[0];
      voice.volume1 = sample.volumes[0];
    } else {
      voice.volume1 = 64;
    }
  }
  if (row.note) {
    if (voice.effect == FX_TONE_PORTAMENTO || voice.effect == FX_TONE_PORTAMENTO_VOLUME_SLIDE) {
      aimAt(voice, row.note);
    } else {
      voice.period = row.note;
      voice.vibratoPos = voice.wavePos = 0;
      voice.enabled = 1;
      chan.enabled(0);
      chan.period(finetuned(voice, voice.period));
      // A Mupp sample starts right in its waveform loop.
      chan.pointer = voice.handler ? voice.sample->loopPtr : voice.sample->pointer;
      chan.length = voice.handler ? voice.sample->repeat : voice.sample->length;
    }
  }
  rowCommand(voice);
  // His Master's NoiseTracker quirk: the effects also run on the first tick of a row without a note.
  if (!row.note) effects(voice);
  waveHandler(voice);
  if (voice.enabled) chan.enabled(1);
  chan.pointer = voice.sample->loopPtr;
  chan.length = voice.sample->repeat;
}

void HMPlayer::rowCommand(HMVoice& voice) {
  switch (voice.effect) {
    case FX_POSITION_JUMP:
      jumpBefore(voice.param);
      jumpFlag = 1;
      break;
    case FX_SET_VOLUME:
      voice.volume2 = std::min(voice.param, 64);
      break;
    case FX_PATTERN_BREAK:
      jumpFlag = 1;
      break;
    case FX_EXTENDED:
      amiga->filter.active = voice.param ^ 1;
      break;
    case FX_SET_SPEED:
      speed = std::clamp(voice.param, 1, 31);
      break;
    default:
      break;
  }
}

void HMPlayer::tickVoice(HMVoice& voice) {
  effects(voice);
  waveHandler(voice);
  voice.channel->pointer = voice.sample->loopPtr;
  voice.channel->length = voice.sample->repeat;
}

void HMPlayer::effects(HMVoice& voice) {
  int x = voice.period & 4095;
  if (voice.effect || voice.param) {
    switch (voice.effect) {
      case FX_ARPEGGIO:
        x = arpeggio(voice, x);
        break;
      case FX_PORTAMENTO_UP:
        x = voice.period = portamentoUp(voice.period, voice.param);
        break;
      case FX_PORTAMENTO_DOWN:
        x = voice.period = portamentoDown(voice.period, voice.param);
        break;
      case FX_TONE_PORTAMENTO:
        if (voice.param) {
          voice.portaSpeed = voice.param;
          voice.param = 0;
        }
        approachTarget(voice);
        x = voice.period;
        break;
      case FX_TONE_PORTAMENTO_VOLUME_SLIDE:
        approachTarget(voice);
        x = voice.period;
        break;
      case FX_VIBRATO:
        if (voice.param) voice.vibratoSpeed = voice.param;
        x = vibrato(voice, x);
        break;
      case FX_VIBRATO_VOLUME_SLIDE:
        x = vibrato(voice, x);
        break;
      case FX_MEGARPEGGIO:
        x = megarpeggio(voice, x);
        break;
      default:
        break;
    }
  }
  // Written on every tick, so a row without effect ends an arpeggio's or a vibrato's offset.
  voice.channel->period(finetuned(voice, x));
  if (voice.effect == FX_TONE_PORTAMENTO_VOLUME_SLIDE || voice.effect == FX_VIBRATO_VOLUME_SLIDE ||
      voice.effect == FX_VOLUME_SLIDE)
    voice.volume2 = slideVolume(voice.volume2, voice.param);
}

int HMPlayer::arpeggio(const HMVoice& voice, int period) const {
  const int k = tick % 3;
  if (k == 0) return period;
  const int n = k == 1 ? voice.param >> 4 : voice.param & 15;
  const int i = noteIndex(period, ROW - n);
  return i < ROW - n ? PERIODS[static_cast<size_t>(i + n)] : period;
}

int HMPlayer::vibrato(HMVoice& voice, int period) {
  const int x = period + waveOffset(voice.vibratoPos, 0, voice.vibratoSpeed & 15, 7);
  voice.vibratoPos = waveStep(voice.vibratoPos, voice.vibratoSpeed);
  return x;
}

int HMPlayer::megarpeggio(HMVoice& voice, int period) {
  int o = MEGARPEGGIO[static_cast<size_t>((voice.vibratoPos & 15) + 16 * (voice.param & 15))];
  ++voice.vibratoPos;
  o += noteIndex(period, ROW);
  // One octave down past the table's top; trackplay: as many as it takes for high notes with large offsets.
  while (o > 35) o -= 12;
  return PERIODS[static_cast<size_t>(o)];
}

void HMPlayer::waveHandler(HMVoice& voice) {
  HMSample& sample = *voice.sample;
  if (voice.handler) {
    sample.loopPtr = sample.pointer + sample.waves[static_cast<size_t>(voice.wavePos)];
    voice.volume1 = sample.volumes[static_cast<size_t>(voice.wavePos)];
    if (++voice.wavePos > sample.waveLen) voice.wavePos = sample.restart;
  }
  voice.channel->volume((voice.volume1 * voice.volume2) >> 6);
}

}  // namespace trackplay
