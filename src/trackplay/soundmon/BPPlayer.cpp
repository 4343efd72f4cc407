#include "trackplay/soundmon/BPPlayer.h"

#include <algorithm>

namespace trackplay {

namespace {

// Pattern commands.
constexpr int CMD_ARPEGGIO = 0;
constexpr int CMD_VOLUME = 1;
constexpr int CMD_SPEED = 2;
constexpr int CMD_FILTER = 3;
constexpr int CMD_SLIDE_UP = 4;
constexpr int CMD_SLIDE_DOWN = 5;
constexpr int CMD_VIBRATO = 6;  // V3; V1 and V2: the passes of the next jumps
constexpr int CMD_JUMP = 7;
constexpr int CMD_AUTO_SLIDE = 8;
constexpr int CMD_AUTO_ARPEGGIO = 9;
constexpr int CMD_NO_TRANSPOSE = 10;
constexpr int CMD_FX = 11;
constexpr int CMD_LEGATO_FX = 13;  // 13 to 15 change the note without restarting the instrument
constexpr int CMD_LEGATO_ADSR = 14;
constexpr int CMD_LEGATO = 15;

// FX kinds (fxControl).
constexpr int FX_SMOOTH = 1;
constexpr int FX_MORPH_REVERSED = 2;
constexpr int FX_MORPH_SAVED = 3;
constexpr int FX_MORPH_NEXT = 4;
constexpr int FX_MORPH_SAVED_TOO = 5;
constexpr int FX_SWITCH_NEXT = 6;

constexpr int TABLE_SIZE = 64;
constexpr int WAVE_SIZE = 32;
constexpr int INSTRUMENT_SIZE = 32;
constexpr int SYNTHETIC = 255;

// Where a synthetic instrument keeps the fields whose place differs between the layouts.
struct SharedLayout {
  int lfoDelay, lfoSpeed, egControl, egTable, egLen, egDelay, egSpeed, volume;
};
constexpr SharedLayout V1_V2_LAYOUT = {15, 16, 17, 18, 20, 23, 24, 25};
constexpr SharedLayout V3_LAYOUT = {14, 15, 16, 17, 18, 20, 21, 29};

// One step through a modulator table: at its end it starts over, and a control of 1 (once) stops.
void advanceTable(int& ptr, int& control, int length) {
  if (++ptr != length) return;
  ptr = 0;
  if (control == 1) control = 0;
}

// A modulator counts down to its next step; at 0 it takes its speed again.
bool countDown(int& counter, int speed) {
  if (--counter != 0) return false;
  counter = speed;
  return true;
}

}  // namespace

// clang-format off
const std::array<int, 84> BPPlayer::PERIODS = {
    6848, 6464, 6080, 5760, 5440, 5120, 4832, 4576, 4320, 4064, 3840, 3616,
    3424, 3232, 3040, 2880, 2720, 2560, 2416, 2288, 2160, 2032, 1920, 1808,
    1712, 1616, 1520, 1440, 1360, 1280, 1208, 1144, 1080, 1016, 960,  904,
    856,  808,  760,  720,  680,  640,  604,  572,  540,  508,  480,  452,
    428,  404,  380,  360,  340,  320,  302,  286,  270,  254,  240,  226,
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120,  113,
    107,  101,  95,   90,   85,   80,   76,   72,   68,   64,   60,   57};
// clang-format on

const std::array<int, 8> BPPlayer::VIBRATO = {0, 64, 128, 64, 0, -64, -128, -64};

BPPlayer::BPPlayer(std::shared_ptr<Amiga> mixer) : AmigaPlayer(std::move(mixer)) {
  for (size_t i = 0; i + 1 < voices.size(); ++i) voices[i].next = &voices[i + 1];
}

void BPPlayer::loader(ByteStream& stream) {
  stream.position(0);
  title = stream.readString(26);
  const std::string tag = stream.readString(4);
  int found = 0;
  int tables = 0;
  if (tag == "BPSM") {
    found = BPSOUNDMON_V1;
  } else if (tag.starts_with("V.2") || tag.starts_with("V.3")) {
    found = tag[2] == '2' ? BPSOUNDMON_V2 : BPSOUNDMON_V3;
    stream.position(29);
    tables = stream.readUnsignedByte();
  }
  if (!found) return;
  version = found;

  stream.position(30);
  length = stream.readUnsignedShort();
  for (int i = 1; i < 16; ++i) {
    stream.position(32 + INSTRUMENT_SIZE * (i - 1));
    readInstrument(stream, samples[static_cast<size_t>(i)]);
  }

  stream.position(512);
  // Steps and rows cut short end the load with end of data; find that out before allocating.
  if (stream.bytesAvailable() < length * 16) throw EndOfDataError();
  tracks.assign(static_cast<size_t>(length) * 4, BPStep{});
  int highest = 0;
  for (BPStep& step : tracks) {
    step.pattern = stream.readUnsignedShort();
    step.soundTranspose = stream.readByte();
    step.transpose = stream.readByte();
    highest = std::max(highest, step.pattern);
  }
  if (stream.bytesAvailable() < highest * ROWS * 3) throw EndOfDataError();
  patterns.assign(static_cast<size_t>(highest) * ROWS, AmigaRow{});
  for (AmigaRow& row : patterns) {
    row.note = stream.readByte();
    const int b = stream.readUnsignedByte();
    row.sample = b >> 4;
    row.effect = b & 15;
    row.param = stream.readByte();
  }

  amiga->store(stream, tables * TABLE_SIZE);
  for (BPSample& sample : samples) {
    if (sample.synth || sample.length == 0) continue;
    sample.pointer = amiga->store(stream, sample.length);
    sample.loopPtr = sample.pointer + sample.loop;
  }
  loaded = amiga->memory;
  for (BPVoice& voice : voices) voice.synthPtr = -1;
  // trackplay: a song without positions has nothing to play.
  if (length == 0) version = 0;
}

void BPPlayer::readInstrument(ByteStream& stream, BPSample& sample) {
  sample = BPSample{};
  const int start = stream.position();
  if (stream.readUnsignedByte() == SYNTHETIC) {
    readSynthetic(stream, start, sample);
    return;
  }
  stream.position(start);
  sample.name = stream.readString(24);
  sample.length = stream.readUnsignedShort() * 2;
  if (sample.length == 0) {
    sample.pointer = -1;
    sample.repeat = 2;
    return;
  }
  sample.loop = stream.readUnsignedShort();
  sample.repeat = stream.readUnsignedShort() * 2;
  sample.volume = stream.readUnsignedShort();
  if (sample.loop + sample.repeat >= sample.length) sample.repeat = sample.length - sample.loop;
}

void BPPlayer::readSynthetic(ByteStream& stream, int start, BPSample& s) {
  auto byteAt = [&](int offset) {
    stream.position(start + offset);
    return static_cast<int>(stream.readUnsignedByte());
  };
  auto wordAt = [&](int offset) {
    stream.position(start + offset);
    return static_cast<int>(stream.readUnsignedShort());
  };
  s.synth = 1;
  s.table = byteAt(1);
  s.pointer = s.table * TABLE_SIZE;
  s.length = wordAt(2) * 2;
  s.adsrControl = byteAt(4);
  s.adsrTable = byteAt(5) * TABLE_SIZE;
  s.adsrLen = wordAt(6);
  s.adsrSpeed = byteAt(8);
  s.lfoControl = byteAt(9);
  s.lfoTable = byteAt(10) * TABLE_SIZE;
  s.lfoDepth = byteAt(11);
  s.lfoLen = wordAt(12);
  // Version 3 adds the FX and MOD modulators; the fields both layouts share sit at other offsets.
  const SharedLayout& at = version == BPSOUNDMON_V3 ? V3_LAYOUT : V1_V2_LAYOUT;
  s.lfoDelay = byteAt(at.lfoDelay);
  s.lfoSpeed = byteAt(at.lfoSpeed);
  s.egControl = byteAt(at.egControl);
  s.egTable = byteAt(at.egTable) * TABLE_SIZE;
  s.egLen = wordAt(at.egLen);
  s.egDelay = byteAt(at.egDelay);
  s.egSpeed = byteAt(at.egSpeed);
  s.volume = byteAt(at.volume);
  if (version != BPSOUNDMON_V3) return;
  s.fxControl = byteAt(22);
  s.fxSpeed = byteAt(23);
  s.fxDelay = byteAt(24);
  s.modControl = byteAt(25);
  s.modTable = byteAt(26) * TABLE_SIZE;
  s.modSpeed = byteAt(27);
  s.modDelay = byteAt(28);
  s.modLen = wordAt(30);
}

void BPPlayer::initialize() {
  AmigaPlayer::initialize();
  speed = 6;
  tick = 1;
  trackPos = patternPos = nextPos = jumpFlag = arpeggioCtr = vibratoPos = 0;
  // BP SoundMon quirk: the pass counter starts at 1, so a song's first command 7 that no command 6
  // has prepared only counts it down to 0 and does not jump; the next ones do.
  repeatCtr = 1;
  songLoop.reset(rowKey());
  // trackplay: the saved 32 bytes do not cover the byte after them that MOD writes, nor tables that
  // FX copies; the memory as loaded covers everything, so every playback starts alike.
  std::copy(loaded.begin(), loaded.end(), amiga->memory.begin());
  for (BPVoice* voice = &voices[0]; voice; voice = voice->next) {
    voice->initialize();
    voice->channel = &amiga->channels[static_cast<size_t>(voice->index)];
    voice->samplePtr = amiga->loopPtr;
  }
  buffer.fill(0);
}

void BPPlayer::process() {
  arpeggioCtr = (arpeggioCtr - 1) & 3;
  vibratoPos = (vibratoPos + 1) & 7;
  for (BPVoice* voice = &voices[0]; voice; voice = voice->next) modulate(*voice);
  if (--tick == 0) {
    tick = speed;
    rowPass();
  }
}

void BPPlayer::modulate(BPVoice& voice) {
  AmigaChannel& channel = *voice.channel;
  voice.period += voice.autoSlide;
  channel.period(voice.vibrato ? vibratoPeriod(voice) : voice.period);
  channel.pointer = voice.samplePtr;
  channel.length = voice.sampleLen;
  if (voice.arpeggio || voice.autoArpeggio) arpeggio(voice);
  if (!voice.synth) return;
  const BPSample& synth = instrument(voice.sample);
  if (voice.adsrControl) adsr(voice, synth);
  if (voice.lfoControl) lfo(voice, synth);
  if (voice.synthPtr == -1) return;
  if (voice.egControl) envelopeGenerator(voice, synth);
  waveformFx(voice, synth);
  if (voice.modControl) modTable(voice, synth);
}

// The sum is taken as a real number and truncated, not the quotient alone.
int BPPlayer::vibratoPeriod(const BPVoice& voice) const {
  return static_cast<int>(voice.period +
                          VIBRATO[static_cast<size_t>(vibratoPos)] / static_cast<double>(voice.vibrato));
}

// The phase is shared by all voices: phase 0 adds the high nibbles, phase 1 the low ones.
void BPPlayer::arpeggio(BPVoice& voice) {
  int note = voice.note;
  if (arpeggioCtr == 0) note += (voice.arpeggio >> 4 & 15) + (voice.autoArpeggio >> 4 & 15);
  if (arpeggioCtr == 1) note += (voice.arpeggio & 15) + (voice.autoArpeggio & 15);
  voice.period = notePeriod(note);
  voice.channel->period(voice.period);
}

void BPPlayer::adsr(BPVoice& voice, const BPSample& synth) {
  if (!countDown(voice.adsrCtr, synth.adsrSpeed)) return;
  const int level = (128 + peek(synth.adsrTable + voice.adsrPtr)) >> 2;
  voice.channel->volume((level * voice.volume) >> 6);
  advanceTable(voice.adsrPtr, voice.adsrControl, synth.adsrLen);
}

void BPPlayer::lfo(BPVoice& voice, const BPSample& synth) {
  if (!countDown(voice.lfoCtr, synth.lfoSpeed)) return;
  int offset = peek(synth.lfoTable + voice.lfoPtr);
  if (synth.lfoDepth) offset /= synth.lfoDepth;
  voice.channel->period(voice.period + offset);
  advanceTable(voice.lfoPtr, voice.lfoControl, synth.lfoLen);
}

// The first egValue bytes of the waveform are the negated saved bytes, the rest the saved bytes.
void BPPlayer::envelopeGenerator(BPVoice& voice, const BPSample& synth) {
  if (!countDown(voice.egCtr, synth.egSpeed)) return;
  const int w = voice.synthPtr;
  const int s = WAVE_SIZE * voice.index;
  const int old = voice.egValue;
  // trackplay: a table that FX has pushed outside the byte range would reach past the 32 bytes.
  voice.egValue = std::clamp((128 + peek(synth.egTable + voice.egPtr)) >> 3, 0, WAVE_SIZE);
  for (int k = old; k < voice.egValue; ++k) poke(w + k, -buffer[static_cast<size_t>(s + k)]);
  for (int k = old - 1; k >= voice.egValue; --k) poke(w + k, buffer[static_cast<size_t>(s + k)]);
  advanceTable(voice.egPtr, voice.egControl, synth.egLen);
}

void BPPlayer::waveformFx(BPVoice& voice, const BPSample& synth) {
  const int s = WAVE_SIZE * voice.index;
  switch (voice.fxControl) {
    case FX_SMOOTH:
      smooth(voice, synth);
      break;
    case FX_MORPH_REVERSED:
      for (int k = 0; k < WAVE_SIZE; ++k)
        morph(voice.synthPtr + k, buffer[static_cast<size_t>(s + WAVE_SIZE - 1 - k)], synth.fxSpeed);
      break;
    case FX_MORPH_SAVED:
    case FX_MORPH_SAVED_TOO:
      for (int k = 0; k < WAVE_SIZE; ++k)
        morph(voice.synthPtr + k, buffer[static_cast<size_t>(s + k)], synth.fxSpeed);
      break;
    case FX_MORPH_NEXT:
      for (int k = 0; k < WAVE_SIZE; ++k)
        morph(voice.synthPtr + k, peek(voice.synthPtr + TABLE_SIZE + k), synth.fxSpeed);
      break;
    case FX_SWITCH_NEXT:
      switchTable(voice, synth);
      break;
    default:
      break;
  }
}

// Each byte becomes the mean of the byte before it (as just smoothed) and the one after it.
void BPPlayer::smooth(BPVoice& voice, const BPSample& synth) {
  if (!countDown(voice.fxCtr, synth.fxSpeed)) return;
  const int w = voice.synthPtr;
  int x = w > 0 ? peek(w - 1) : 0;
  for (int k = 0; k < WAVE_SIZE; ++k) {
    x = (x + peek(w + k + 1)) >> 1;
    poke(w + k, x);
  }
}

// One byte a step closer to its target; a step larger than the distance overshoots.
void BPPlayer::morph(int offset, int target, int step) {
  const int value = peek(offset);
  if (target < value) poke(offset, value - step);
  if (target > value) poke(offset, value + step);
}

void BPPlayer::switchTable(BPVoice& voice, const BPSample& synth) {
  if (!countDown(voice.fxCtr, synth.fxSpeed)) return;
  voice.fxControl = 0;
  voice.fxCtr = 1;
  for (int k = 0; k < WAVE_SIZE; ++k) poke(voice.synthPtr + k, peek(voice.synthPtr + TABLE_SIZE + k));
}

// MOD writes the byte that follows the waveform's 32, the last one that smoothing reads.
void BPPlayer::modTable(BPVoice& voice, const BPSample& synth) {
  if (!countDown(voice.modCtr, synth.modSpeed)) return;
  poke(voice.synthPtr + WAVE_SIZE, peek(synth.modTable + voice.modPtr));
  advanceTable(voice.modPtr, voice.modControl, synth.modLen);
}

void BPPlayer::rowPass() {
  // BP SoundMon quirk: the voices read their rows from the last to the first, so a V1 or V2 jump in
  // voice 3 already moves voices 0 to 2 in its own row, and the last voice to set the speed is voice 0.
  for (auto voice = voices.rbegin(); voice != voices.rend(); ++voice) readRow(*voice);
  advance();
  for (BPVoice* voice = &voices[0]; voice; voice = voice->next) {
    if (voice->enabled) {
      voice->channel->enabled(0);
      voice->enabled = 0;
    }
    if (voice->restart) restoreWaveform(*voice);
  }
  for (BPVoice* voice = &voices[0]; voice; voice = voice->next)
    if (voice->restart) restart(*voice);
}

void BPPlayer::readRow(BPVoice& voice) {
  const BPStep& step = tracks[static_cast<size_t>(4 * trackPos + voice.index)];
  // trackplay: a step naming pattern 0 plays an empty row.
  const AmigaRow row =
      step.pattern > 0 ? patterns[static_cast<size_t>(ROWS * (step.pattern - 1) + patternPos)] : AmigaRow{};
  const int c = row.effect;
  const int x = row.param;
  voice.enabled = 0;
  if (row.note) {
    voice.autoArpeggio = voice.autoSlide = voice.vibrato = 0;
    const bool keepNote = c == CMD_NO_TRANSPOSE && (x & 0xF0);
    const bool keepInstrument = c == CMD_NO_TRANSPOSE && (x & 0x0F);
    voice.note = row.note + (keepNote ? 0 : step.transpose);
    voice.period = notePeriod(voice.note);
    const bool restarts = c < CMD_LEGATO_FX;
    voice.restart = restarts ? 1 : 0;
    if (restarts) voice.volumeDef = 1;
    int number = row.sample ? row.sample : voice.sample;
    if (!keepInstrument) number += step.soundTranspose;
    // A synthetic voice restarted with its own instrument keeps its channel running.
    if (restarts && (!voice.synth || number != voice.sample)) {
      voice.sample = number;
      voice.enabled = 1;
    }
  }
  command(voice, row);
}

void BPPlayer::command(BPVoice& voice, const AmigaRow& row) {
  const int x = row.param;
  switch (row.effect) {
    case CMD_ARPEGGIO:
      voice.arpeggio = x;
      break;
    case CMD_VOLUME:
      voice.volume = x;
      voice.volumeDef = 0;
      if (version < BPSOUNDMON_V3 || !voice.synth) voice.channel->volume(x);
      break;
    case CMD_SPEED:
      speed = tick = x;
      // trackplay: at a speed of 0 or below the rows never move on again; the song stays on this row
      // for good, and its pass ends here.
      if (x <= 0) amiga->complete(1);
      break;
    case CMD_FILTER:
      amiga->filter.active = x;
      break;
    case CMD_SLIDE_UP:
      voice.period -= x;
      voice.arpeggio = 0;
      break;
    case CMD_SLIDE_DOWN:
      voice.period += x;
      voice.arpeggio = 0;
      break;
    case CMD_VIBRATO:
      if (version == BPSOUNDMON_V3)
        voice.vibrato = x;
      else
        repeatCtr = x & 255;
      break;
    case CMD_JUMP:
      // The target is the parameter's byte unsigned: -55 names position 201.
      if (version == BPSOUNDMON_V3) {
        nextPos = x & 255;
        jumpFlag = 1;
      } else {
        countedJump(x & 255);
      }
      break;
    case CMD_AUTO_SLIDE:
      voice.autoSlide = x;
      break;
    case CMD_AUTO_ARPEGGIO:
      voice.autoArpeggio = x;
      if (version == BPSOUNDMON_V3) triggerAdsr(voice);
      break;
    case CMD_FX:
      voice.fxControl = x;
      break;
    case CMD_LEGATO_FX:
      voice.autoArpeggio = x;
      voice.fxControl ^= 1;
      triggerAdsr(voice);
      break;
    case CMD_LEGATO_ADSR:
      voice.autoArpeggio = x;
      triggerAdsr(voice);
      break;
    case CMD_LEGATO:
      voice.autoArpeggio = x;
      break;
    default:
      break;
  }
}

// Restarts the volume envelope from its first step; an envelope that was off runs once.
void BPPlayer::triggerAdsr(BPVoice& voice) {
  voice.adsrPtr = 0;
  if (voice.adsrControl == 0) voice.adsrControl = 1;
}

// BP SoundMon quirk: every command 7 counts the pass counter down, a byte that wraps, and jumps unless
// that leaves it at 0. After command 6 with x the jump is taken x - 1 times (255 times for 0), so its
// rows play x times in all. The voices read after this one take their steps at the new position in this
// same row.
void BPPlayer::countedJump(int target) {
  repeatCtr = (repeatCtr - 1) & 255;
  if (repeatCtr) jumpTo(target);
}

// trackplay: the replay code follows a jump beyond the last position into the memory after the song's
// steps, where it finds no notes and the voices go on holding what they play; here such a jump ends
// the song and play goes on at its first position.
void BPPlayer::jumpTo(int target) {
  if (target >= 0 && target < length) {
    trackPos = target;
    return;
  }
  trackPos = 0;
  amiga->complete(1);
}

void BPPlayer::advance() {
  if (jumpFlag) {
    jumpTo(nextPos);
    patternPos = jumpFlag = 0;
  } else if (++patternPos == ROWS) {
    patternPos = 0;
    if (++trackPos >= length) {
      trackPos = 0;
      amiga->complete(1);
    }
  }
  // trackplay: a row reached again with the same pass count ends the song as its last position does.
  if (songLoop.arrive(trackPos, rowKey())) amiga->complete(1);
}

void BPPlayer::restoreWaveform(BPVoice& voice) {
  if (voice.synthPtr == -1) return;
  for (int k = 0; k < WAVE_SIZE; ++k)
    poke(voice.synthPtr + k, buffer[static_cast<size_t>(WAVE_SIZE * voice.index + k)]);
  voice.synthPtr = -1;
}

void BPPlayer::restart(BPVoice& voice) {
  voice.channel->period(voice.period);
  voice.restart = 0;
  const BPSample& sample = instrument(voice.sample);
  if (sample.synth)
    restartSynthetic(voice, sample);
  else
    restartSampled(voice, sample);
  // A channel that was not stopped plays on and takes the new block at its next block end.
  voice.channel->enabled(1);
  voice.enabled = 1;
}

void BPPlayer::restartSynthetic(BPVoice& voice, const BPSample& synth) {
  AmigaChannel& channel = *voice.channel;
  voice.synth = 1;
  voice.egValue = 0;
  voice.adsrPtr = voice.lfoPtr = voice.egPtr = voice.modPtr = 0;
  voice.adsrCtr = 1;
  voice.lfoCtr = synth.lfoDelay + 1;
  voice.egCtr = synth.egDelay + 1;
  voice.fxCtr = synth.fxDelay + 1;
  voice.modCtr = synth.modDelay + 1;
  voice.adsrControl = synth.adsrControl;
  voice.lfoControl = synth.lfoControl;
  voice.egControl = synth.egControl;
  voice.fxControl = synth.fxControl;
  voice.modControl = synth.modControl;
  channel.pointer = voice.samplePtr = synth.pointer;
  channel.length = voice.sampleLen = synth.length;
  if (synth.adsrControl) {
    const int level = (128 + peek(synth.adsrTable)) >> 2;
    if (voice.volumeDef) {
      voice.volume = synth.volume;
      voice.volumeDef = 0;
    }
    channel.volume((level * voice.volume) >> 6);
  } else {
    channel.volume(voice.volumeDef ? synth.volume : voice.volume);
  }
  if (!(synth.egControl || synth.fxControl || synth.modControl)) return;
  voice.synthPtr = synth.pointer;
  for (int k = 0; k < WAVE_SIZE; ++k)
    buffer[static_cast<size_t>(WAVE_SIZE * voice.index + k)] = peek(synth.pointer + k);
}

void BPPlayer::restartSampled(BPVoice& voice, const BPSample& sample) {
  AmigaChannel& channel = *voice.channel;
  voice.synth = voice.lfoControl = 0;
  if (sample.pointer < 0) {
    // The channel restarts on the block it had, then falls silent.
    voice.samplePtr = amiga->loopPtr;
    voice.sampleLen = 2;
    return;
  }
  channel.pointer = sample.pointer;
  channel.volume(voice.volumeDef ? sample.volume : voice.volume);
  if (sample.repeat != 2) {
    // The first pass plays repeat bytes from the sample's start, then the loop repeats.
    voice.samplePtr = sample.loopPtr;
    channel.length = voice.sampleLen = sample.repeat;
  } else {
    voice.samplePtr = amiga->loopPtr;
    voice.sampleLen = 2;
    channel.length = sample.length;
  }
}

// trackplay: instrument numbers outside 1 to 15 (after the transpose) are the empty instrument.
const BPSample& BPPlayer::instrument(int number) const {
  static const BPSample EMPTY = [] {
    BPSample empty;
    empty.pointer = -1;
    empty.repeat = 2;
    return empty;
  }();
  return number >= 1 && number < static_cast<int>(samples.size()) ? samples[static_cast<size_t>(number)]
                                                                  : EMPTY;
}

// trackplay: notes beyond the table play its lowest or highest period.
int BPPlayer::notePeriod(int note) const {
  return PERIODS[static_cast<size_t>(std::clamp(note + 35, 0, static_cast<int>(PERIODS.size()) - 1))];
}

// trackplay: modulator tables and waveforms may name memory beyond the module's data; reads there
// are 0 and writes are dropped.
int BPPlayer::peek(int offset) const {
  const auto& memory = amiga->memory;
  return offset >= 0 && offset < static_cast<int>(memory.size()) ? memory[static_cast<size_t>(offset)] : 0;
}

void BPPlayer::poke(int offset, int value) {
  auto& memory = amiga->memory;
  if (offset >= 0 && offset < static_cast<int>(memory.size())) memory[static_cast<size_t>(offset)] = value;
}

}  // namespace trackplay
