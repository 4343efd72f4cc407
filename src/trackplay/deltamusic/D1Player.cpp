#include "trackplay/deltamusic/D1Player.h"

#include <algorithm>
#include <cstdlib>

#include "trackplay/deltamusic/DeltaMusic.h"

namespace trackplay {

const std::array<int, 84> D1Player::PERIODS = {
    0,    6848, 6464, 6096, 5760, 5424, 5120, 4832, 4560, 4304, 4064, 3840,  //
    3616, 3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920,  //
    1808, 1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 960,  904,   // no 1016
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480,  452,   //
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,  226,   //
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120,  113,   //
    113,  113,  113,  113,  113,  113,  113,  113,  113,  113,  113,  113};

namespace {

constexpr int HEADER = 30;
constexpr int WAVE_TABLE = 48;
constexpr int WINDOW = 32;
constexpr int END_WORD = 0xFFFF;
constexpr int TABLE_JUMP = -1;

int periodOf(int note) { return periodAt(D1Player::PERIODS, note); }

}  // namespace

D1Player::D1Player(std::shared_ptr<Amiga> mixer) : AmigaPlayer(std::move(mixer)) {
  for (size_t i = 0; i + 1 < voices.size(); ++i) voices[i].next = &voices[i + 1];
}

void D1Player::loader(ByteStream& stream) {
  stream.position(0);
  if (stream.readString(4) != "ALL ") return;
  std::array<uint32_t, 4> lists{};
  for (uint32_t& size : lists) size = stream.readUnsignedInt();
  const uint32_t patternBytes = stream.readUnsignedInt();
  std::array<uint32_t, 20> blocks{};
  for (uint32_t& size : blocks) size = stream.readUnsignedInt();
  // trackplay: no part can be larger than the file that holds it; such sizes are not Delta Music.
  const auto tooLarge = [&stream](uint32_t size) { return size > static_cast<uint32_t>(stream.length()); };
  if (std::any_of(lists.begin(), lists.end(), tooLarge) || tooLarge(patternBytes) ||
      std::any_of(blocks.begin(), blocks.end(), tooLarge))
    return;
  // Lists and patterns cut short end the load with end of data; find that out before allocating.
  const long long listBytes = static_cast<long long>(lists[0]) + lists[1] + lists[2] + lists[3];
  if (stream.bytesAvailable() < listBytes + patternBytes) throw EndOfDataError();
  if (!readTracks(stream, lists)) return;

  patterns.assign(patternBytes / 4, AmigaRow{});
  for (AmigaRow& row : patterns) {
    const int instrument = stream.readUnsignedByte();
    row.note = stream.readUnsignedByte();
    row.effect = stream.readUnsignedByte() & 31;
    row.param = stream.readUnsignedByte();
    row.sample = instrument;
  }

  for (auto& slot : samples) slot.reset();
  for (int i = 0; i < SILENT; ++i)
    if (blocks[static_cast<size_t>(i)]) readInstrument(stream, i, blocks[static_cast<size_t>(i)]);
  // trackplay: a row naming an absent instrument plays the silent one.
  for (AmigaRow& row : patterns)
    if (row.sample >= SILENT || !samples[static_cast<size_t>(row.sample)]) row.sample = SILENT;

  D1Sample silent;
  silent.pointer = silent.loopPtr = static_cast<int>(amiga->memory.size());
  silent.length = silent.repeat = 2;
  samples[SILENT] = silent;
  loaded = samples;
  version = DELTAMUSIC_10;
}

// Every list is a run of 2-byte entries (pattern, transpose); an entry whose word is 0xFFFF, and
// the entry at the list's last four bytes, end it and name in the next word the entry to go on at.
bool D1Player::readTracks(ByteStream& stream, const std::array<uint32_t, 4>& sizes) {
  tracks.clear();
  int first = 0;
  for (size_t v = 0; v < sizes.size(); ++v) {
    const int count = static_cast<int>(sizes[v] / 2) - 1;
    // trackplay: a list without a pattern before its end leaves the voice nothing to play.
    if (count < 2) return false;
    const int start = stream.position();
    pointers[v] = first;
    for (int i = 0; i < count; ++i) {
      stream.position(start + 2 * i);
      const int word = stream.readUnsignedShort();
      if (word == END_WORD || i == count - 1)
        tracks.push_back(AmigaStep{-1, stream.readUnsignedShort()});
      else
        tracks.push_back(AmigaStep{(word >> 8) * 16, static_cast<int8_t>(word & 0xFF)});
    }
    if (tracks[static_cast<size_t>(first)].pattern < 0) return false;
    // trackplay: an end that would continue at another end, or outside its list, starts it over.
    for (int i = first; i < first + count; ++i) {
      AmigaStep& step = tracks[static_cast<size_t>(i)];
      if (step.pattern >= 0) continue;
      if (step.transpose >= count || tracks[static_cast<size_t>(first + step.transpose)].pattern < 0)
        step.transpose = 0;
    }
    stream.position(start + static_cast<int>(sizes[v]));
    first += count;
  }
  return true;
}

void D1Player::readInstrument(ByteStream& stream, int slot, uint32_t size) {
  D1Sample s;
  s.attackStep = stream.readUnsignedByte();
  s.attackDelay = stream.readUnsignedByte();
  s.decayStep = stream.readUnsignedByte();
  s.decayDelay = stream.readUnsignedByte();
  s.sustain = stream.readUnsignedShort();
  s.releaseStep = stream.readUnsignedByte();
  s.releaseDelay = stream.readUnsignedByte();
  s.volume = stream.readUnsignedByte();
  s.vibratoWait = stream.readUnsignedByte();
  s.vibratoStep = stream.readUnsignedByte();
  s.vibratoLen = stream.readUnsignedByte();
  s.pitchBend = stream.readByte();
  s.portamento = stream.readUnsignedByte();
  s.synth = stream.readUnsignedByte() ? 0 : 1;
  s.tableDelay = stream.readUnsignedByte();
  for (int& offset : s.arpeggio) offset = stream.readByte();
  s.length = stream.readUnsignedShort();
  s.loop = stream.readUnsignedShort();
  s.repeat = stream.readUnsignedShort() * 2;
  if (s.synth)
    for (int& entry : s.table) entry = stream.readByte();
  const int waveforms = static_cast<int>(size) - HEADER - WAVE_TABLE;
  s.pointer = amiga->store(stream, s.synth ? waveforms : s.length);
  s.loopPtr = s.pointer + s.loop;
  samples[static_cast<size_t>(slot)] = s;
}

void D1Player::initialize() {
  AmigaPlayer::initialize();
  speed = 6;
  // trackplay: effects rewrite the instruments as they play; every playback starts from them as
  // loaded, and with the filter as the song found it.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = loaded[i];
  amiga->filter.active = 0;
  for (D1Voice& voice : voices) {
    voice.initialize();
    voice.channel = &amiga->channels[static_cast<size_t>(voice.index)];
    voice.sample = &*samples[SILENT];
  }
  pass.reset(15);
}

void D1Player::process() {
  for (D1Voice* voice = &voices[0]; voice; voice = voice->next) tickVoice(*voice);
  for (D1Voice* voice = &voices[0]; voice; voice = voice->next)
    if (startsOverNext(*voice) && pass.startsOver(voice->index)) amiga->complete(1);
}

// The voice reads a row on the next tick, at a pattern's start, and its list has reached its end.
bool D1Player::startsOverNext(const D1Voice& voice) const {
  const int at = pointers[static_cast<size_t>(voice.index)] + voice.trackPos;
  return voice.speed == 1 && voice.patternPos == 0 && tracks[static_cast<size_t>(at)].pattern < 0;
}

void D1Player::tickVoice(D1Voice& voice) {
  if (--voice.speed == 0) {
    voice.speed = speed;
    readRow(voice);
  }
  const D1Sample& sample = *voice.sample;
  AmigaChannel& chan = *voice.channel;
  if (sample.synth) waveTable(voice);
  if (sample.portamento) portamento(voice);
  vibrato(voice);
  voice.pitchBend -= std::abs(sample.pitchBend);
  if (voice.row) rowEffect(voice, *voice.row);
  updatePeriod(voice);
  envelope(voice);
  chan.enabled(1);
  if (sample.synth) return;
  if (sample.loop) {
    chan.pointer = sample.loopPtr;
    chan.length = sample.repeat;
  } else {
    chan.pointer = amiga->loopPtr;
    chan.length = 2;
  }
}

void D1Player::readRow(D1Voice& voice) {
  if (voice.patternPos == 0) voice.step = nextStep(voice);
  const size_t at = static_cast<size_t>(voice.step.pattern + voice.patternPos);
  // trackplay: rows beyond the pattern data are empty.
  const AmigaRow& row = at < patterns.size() ? patterns[at] : blank;
  if (row.effect) voice.row = &row;
  if (row.note) startNote(voice, row);
  voice.patternPos = (voice.patternPos + 1) & 15;
}

const AmigaStep& D1Player::nextStep(D1Voice& voice) {
  const int first = pointers[static_cast<size_t>(voice.index)];
  const AmigaStep* step = &tracks[static_cast<size_t>(first + voice.trackPos)];
  if (step->pattern < 0) {
    voice.trackPos = step->transpose;
    step = &tracks[static_cast<size_t>(first + voice.trackPos)];
  }
  ++voice.trackPos;
  return *step;
}

void D1Player::startNote(D1Voice& voice, const AmigaRow& row) {
  AmigaChannel& chan = *voice.channel;
  chan.enabled(0);
  voice.row = &row;
  voice.note = row.note + voice.step.transpose;
  voice.arpeggioPos = voice.pitchBend = voice.status = 0;
  voice.sample = &*samples[static_cast<size_t>(row.sample)];
  const D1Sample& sample = *voice.sample;
  if (!sample.synth) chan.pointer = sample.pointer;
  chan.length = sample.length;
  voice.tableCtr = voice.tablePos = 0;
  voice.vibratoCtr = sample.vibratoWait;
  voice.vibratoPos = sample.vibratoLen;
  voice.vibratoDir = sample.vibratoLen * 2;
  voice.volume = voice.attackCtr = voice.decayCtr = voice.releaseCtr = 0;
  voice.sustain = sample.sustain;
}

// Entries of 0 or more select the waveform window; -1 jumps to the entry that the next one names;
// other negative entries set the table's delay and reading goes on.
void D1Player::waveTable(D1Voice& voice) {
  if (voice.tableCtr) {
    --voice.tableCtr;
    return;
  }
  D1Sample& sample = *voice.sample;
  voice.tableCtr = sample.tableDelay;
  // trackplay: a table that reaches no waveform within one pass leaves the waveform as it is.
  for (int reads = 0; reads < WAVE_TABLE; ++reads) {
    if (voice.tablePos >= WAVE_TABLE) voice.tablePos = 0;
    const int entry = sample.table[static_cast<size_t>(voice.tablePos++)];
    if (entry >= 0) {
      voice.channel->pointer = sample.pointer + entry * WINDOW;
      return;
    }
    if (entry == TABLE_JUMP)
      voice.tablePos = std::max(sample.table[static_cast<size_t>(voice.tablePos % WAVE_TABLE)], 0);
    else
      sample.tableDelay = entry & 127;
  }
}

void D1Player::portamento(D1Voice& voice) {
  const int target = periodOf(voice.note) + voice.pitchBend;
  voice.period = voice.period ? approach(voice.period, target, voice.sample->portamento) : target;
}

// After vibratoWait ticks the offset swings between 0 and 2 x vibratoLen steps; the period centres it.
void D1Player::vibrato(D1Voice& voice) {
  if (voice.vibratoCtr) {
    --voice.vibratoCtr;
    return;
  }
  voice.vibratoPeriod = voice.vibratoPos * voice.sample->vibratoStep;
  if ((voice.status & 1) == 0) {
    if (++voice.vibratoPos == voice.vibratoDir) voice.status ^= 1;
  } else {
    if (--voice.vibratoPos == 0) voice.status ^= 1;
  }
}

// Applied on every tick while the row stays current; from effect 5 on they rewrite the instrument
// for every voice that plays it.
void D1Player::rowEffect(D1Voice& voice, const AmigaRow& row) {
  D1Sample& sample = *voice.sample;
  const int param = row.param;
  switch (row.effect) {
    case FX_SPEED:
      if (param & 15) speed = param & 15;
      break;
    case FX_BEND_UP:
      voice.pitchBend -= param;
      break;
    case FX_BEND_DOWN:
      voice.pitchBend += param;
      break;
    case FX_FILTER:
      amiga->filter.active = param;
      break;
    case FX_VIBRATO_WAIT:
      sample.vibratoWait = param;
      break;
    case FX_VIBRATO_STEP:
      sample.vibratoStep = param;
      break;
    case FX_VIBRATO_LENGTH:
      sample.vibratoLen = param;
      break;
    case FX_BEND_SPEED:
      sample.pitchBend = param;
      break;
    case FX_PORTAMENTO:
      sample.portamento = param;
      break;
    case FX_VOLUME:
      sample.volume = std::min(param, 64);
      break;
    case FX_ATTACK_STEP:
      sample.attackStep = std::min(param, 64);
      break;
    case FX_ATTACK_DELAY:
      sample.attackDelay = param;
      break;
    case FX_DECAY_STEP:
      sample.decayStep = std::min(param, 64);
      break;
    case FX_DECAY_DELAY:
      sample.decayDelay = param;
      break;
    case FX_SUSTAIN_HIGH:
      sample.sustain = (param << 8) | (sample.sustain & 0xFF);
      break;
    case FX_SUSTAIN_LOW:
      sample.sustain = (sample.sustain & 0xFF00) | param;
      break;
    case FX_RELEASE_STEP:
      sample.releaseStep = std::min(param, 64);
      break;
    case FX_RELEASE_DELAY:
      sample.releaseDelay = param;
      break;
    default:
      if (row.effect >= FX_ARPEGGIO && row.effect < FX_ARPEGGIO_PAIR) {
        sample.arpeggio[static_cast<size_t>(row.effect - FX_ARPEGGIO)] = param;
      } else if (row.effect >= FX_ARPEGGIO_PAIR && row.effect < FX_ATTACK_STEP) {
        sample.arpeggio[static_cast<size_t>(row.effect - FX_ARPEGGIO_PAIR)] = param;
        sample.arpeggio[static_cast<size_t>(row.effect - FX_ARPEGGIO_PAIR + 4)] = param;
      }
      break;
  }
}

void D1Player::updatePeriod(D1Voice& voice) {
  const D1Sample& sample = *voice.sample;
  int p = voice.period;
  if (!sample.portamento) {
    p = periodOf(voice.note + sample.arpeggio[static_cast<size_t>(voice.arpeggioPos)]);
    voice.arpeggioPos = (voice.arpeggioPos + 1) & 7;
    p -= sample.vibratoLen * sample.vibratoStep;
    p += voice.pitchBend;
    voice.period = 0;
  }
  voice.channel->period(p + voice.vibratoPeriod);
}

// Attack, decay, sustain and release in turn; a phase that ends hands over to the next on the same
// tick.
void D1Player::envelope(D1Voice& voice) {
  const D1Sample& sample = *voice.sample;
  int v = voice.volume;
  const auto phase = [&voice] { return voice.status & D1Voice::PHASE; };
  const auto enter = [&voice](int next) { voice.status = (voice.status & ~D1Voice::PHASE) | next; };
  if (phase() == D1Voice::ATTACK) {
    if (voice.attackCtr == 0) {
      voice.attackCtr = sample.attackDelay;
      v += sample.attackStep;
      if (v >= 64) {
        v = 64;
        enter(D1Voice::DECAY);
      }
    } else {
      --voice.attackCtr;
    }
  }
  if (phase() == D1Voice::DECAY) {
    if (voice.decayCtr == 0) {
      voice.decayCtr = sample.decayDelay;
      v -= sample.decayStep;
      if (v <= sample.volume) {
        v = sample.volume;
        enter(D1Voice::SUSTAIN);
      }
    } else {
      --voice.decayCtr;
    }
  }
  if (phase() == D1Voice::SUSTAIN) {
    if (voice.sustain == 0)
      enter(D1Voice::RELEASE);
    else
      --voice.sustain;
  }
  if (phase() == D1Voice::RELEASE) {
    if (voice.releaseCtr == 0) {
      voice.releaseCtr = sample.releaseDelay;
      v -= sample.releaseStep;
      if (v < 0) {
        v = 0;
        enter(D1Voice::ENDED);
      }
    } else {
      --voice.releaseCtr;
    }
  }
  voice.volume = v;
  voice.channel->volume(v);
}

}  // namespace trackplay
