#include "trackplay/sidmon/S2Player.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace trackplay {

namespace {

// clang-format off
constexpr std::array<int, 73> PERIODS = {
    0,
    5760, 5424, 5120, 4832, 4560, 4304, 4064, 3840, 3616, 3424, 3232, 3048,
    2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1808, 1712, 1616, 1524,
    1440, 1356, 1280, 1208, 1140, 1076, 1016,  960,  904,  856,  808,  762,
     720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404,  381,
     360,  339,  320,  302,  285,  269,  254,  240,  226,  214,  202,  190,
     180,  170,  160,  151,  143,  135,  127,  120,  113,  107,  101,   95};
// clang-format on

constexpr std::string_view TAG = "SIDMON II - THE MIDI VERSION";
constexpr int TAG_OFFSET = 58;
constexpr int PATTERN_TICKS = 64;

const S2Step NO_STEP{};
const SMRow NO_ROW{};

// Integer fields wrap at 32 bits; positions read from the file may sit anywhere in that range.
int wrappingAdd(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

// SidMon 2 quirk: the player finds every section by the lengths at 6 to 46 summed from offset 58,
// not by the counts of what comes before; the two agree in files the editor wrote.
struct S2Player::Layout {
  long long tracks = 0, transposes = 0, soundTransposes = 0, instruments = 0, waves = 0, arpeggios = 0,
            vibratos = 0, sampleHeaders = 0, patternTable = 0, patternData = 0;
  int patternCount = 0;

  explicit Layout(ByteStream& stream) {
    stream.position(6);
    std::array<long long, 11> size{};
    for (long long& s : size) s = stream.readUnsignedInt();
    // The first two lengths cover the tag and the 4 bytes after it; each later one is a section's.
    long long at = TAG_OFFSET + size[0] + size[1];
    long long* starts[] = {&tracks,    &transposes, &soundTransposes, &instruments,  &waves,
                           &arpeggios, &vibratos,   &sampleHeaders,   &patternTable, &patternData};
    for (size_t i = 0; i < std::size(starts); ++i) {
      *starts[i] = at;
      if (i + 2 < size.size()) at += size[i + 2];
    }
    patternCount = static_cast<int>(size[10] >> 1);
  }

  // Moves to a section; one that starts beyond the data ends the load with end of data.
  static void seek(ByteStream& stream, long long at) {
    if (at > stream.length()) throw EndOfDataError();
    stream.position(static_cast<int>(at));
  }
  // As seek, for a section of count bytes, which must all be in the data.
  static void need(ByteStream& stream, long long at, long long count) {
    seek(stream, at);
    if (count > stream.bytesAvailable()) throw EndOfDataError();
  }
};

S2Player::S2Player(std::shared_ptr<Amiga> mixer) : AmigaPlayer(std::move(mixer)) {
  for (size_t i = 0; i + 1 < voices.size(); ++i) voices[i].next = &voices[i + 1];
}

void S2Player::loader(ByteStream& stream) {
  if (stream.length() < TAG_OFFSET + static_cast<int>(TAG.size())) return;
  stream.position(TAG_OFFSET);
  if (stream.readString(static_cast<int>(TAG.size())) != TAG) return;

  stream.position(2);
  length = stream.readUnsignedByte();
  speedDef = stream.readUnsignedByte();
  const int sampleCount = stream.readUnsignedShort() >> 6;
  stream.position(14);
  const uint32_t steps = stream.readUnsignedInt();
  const Layout layout(stream);
  if (layout.patternCount == 0) return;

  readTracks(stream, layout, static_cast<int>(std::min<uint32_t>(steps, INT32_MAX)));
  readInstruments(stream, layout);
  readSamples(stream, layout, sampleCount);
  readPatterns(stream, layout);
  storeSampleBytes(stream);

  pristineMemory = amiga->memory;
  pristineSamples = samples;
  pristineInstruments = instruments;
  length += 1;
  version = 2;
}

void S2Player::readTracks(ByteStream& stream, const Layout& layout, int count) {
  Layout::need(stream, layout.tracks, count);
  tracks.assign(static_cast<size_t>(count), S2Step{});
  for (S2Step& step : tracks) step.pattern = stream.readUnsignedByte();
  Layout::need(stream, layout.transposes, count);
  for (S2Step& step : tracks) step.transpose = stream.readByte();
  Layout::need(stream, layout.soundTransposes, count);
  for (S2Step& step : tracks) step.soundTranspose = stream.readByte();
}

void S2Player::readInstruments(ByteStream& stream, const Layout& layout) {
  stream.position(26);
  const int count = static_cast<int>(stream.readUnsignedInt() >> 5);
  stream.position(30);
  const uint32_t waveBytes = stream.readUnsignedInt();
  const uint32_t arpeggioBytes = stream.readUnsignedInt();
  const uint32_t vibratoBytes = stream.readUnsignedInt();

  Layout::need(stream, layout.instruments, 32LL * count);
  instruments.assign(static_cast<size_t>(count) + 1, S2Instrument{});
  for (int i = 1; i <= count; ++i) {
    S2Instrument& in = instruments[static_cast<size_t>(i)];
    in.wave = stream.readUnsignedByte() * 16;
    in.waveLen = stream.readUnsignedByte();
    in.waveSpeed = stream.readUnsignedByte();
    in.waveDelay = stream.readUnsignedByte();
    in.arpeggio = stream.readUnsignedByte() * 16;
    in.arpeggioLen = stream.readUnsignedByte();
    in.arpeggioSpeed = stream.readUnsignedByte();
    in.arpeggioDelay = stream.readUnsignedByte();
    // SidMon 2 quirk: the vibrato byte is a list number like the other two, so it counts in lists of 16.
    in.vibrato = stream.readUnsignedByte() * 16;
    in.vibratoLen = stream.readUnsignedByte();
    in.vibratoSpeed = stream.readUnsignedByte();
    in.vibratoDelay = stream.readUnsignedByte();
    in.pitchBend = stream.readByte();
    in.pitchBendDelay = stream.readUnsignedByte();
    stream.readUnsignedShort();
    in.attackMax = stream.readUnsignedByte();
    in.attackSpeed = stream.readUnsignedByte();
    in.decayMin = stream.readUnsignedByte();
    in.decaySpeed = stream.readUnsignedByte();
    in.sustain = stream.readUnsignedByte();
    in.releaseMin = stream.readUnsignedByte();
    in.releaseSpeed = stream.readUnsignedByte();
    stream.position(stream.position() + 9);
  }

  const auto readList = [&stream](std::vector<int>& list, long long at, uint32_t count, bool isSigned) {
    Layout::need(stream, at, count);
    list.resize(count);
    for (int& entry : list) entry = isSigned ? stream.readByte() : stream.readUnsignedByte();
  };
  readList(waves, layout.waves, waveBytes, false);
  readList(arpeggios, layout.arpeggios, arpeggioBytes, true);
  readList(vibratos, layout.vibratos, vibratoBytes, true);
}

void S2Player::readSamples(ByteStream& stream, const Layout& layout, int count) {
  Layout::need(stream, layout.sampleHeaders, 64LL * count);
  samples.assign(static_cast<size_t>(count), S2Sample{});
  int offset = 0;
  for (S2Sample& s : samples) {
    stream.readUnsignedInt();
    s.length = stream.readUnsignedShort() * 2;
    s.loop = stream.readUnsignedShort() * 2;
    s.repeat = stream.readUnsignedShort() * 2;
    // SidMon 2 quirk: the byte negated is the sample's start + the negation start + the position.
    s.negStart = offset + stream.readUnsignedShort() * 2;
    s.negLen = stream.readUnsignedShort() * 2;
    s.negSpeed = stream.readUnsignedShort();
    s.negDir = stream.readUnsignedShort();
    s.negOffset = stream.readShort();
    s.negPos = stream.readInt();
    s.negCtr = stream.readUnsignedShort();
    stream.position(stream.position() + 6);
    s.name = stream.readString(32);
    s.pointer = offset;
    s.loopPtr = offset + s.loop;
    offset += s.length;
  }
}

// Rows are decoded in one stream; a pattern's table entry becomes the index of its first row when the
// decoding meets its offset exactly.
void S2Player::readPatterns(ByteStream& stream, const Layout& layout) {
  Layout::need(stream, layout.patternTable, 2LL * layout.patternCount);
  std::vector<int> table(static_cast<size_t>(layout.patternCount) + 1, 0);
  for (int p = 0; p < layout.patternCount; ++p) table[static_cast<size_t>(p)] = stream.readUnsignedShort();

  Layout::seek(stream, layout.patternData);
  const int start = stream.position();
  // SidMon 2 quirk: the pattern data end where the last pattern has played 64 row ticks; the player
  // does not read the size at 50.
  const int lastStart = start + table[static_cast<size_t>(layout.patternCount) - 1];
  int lastTicks = -1;
  size_t next = 1;
  patterns.clear();
  for (;;) {
    if (lastTicks < 0 && stream.position() >= lastStart) lastTicks = 0;
    if (lastTicks >= PATTERN_TICKS) break;
    SMRow row;
    const int b = stream.readByte();
    if (b == 0) {
      row.effect = stream.readByte();
      row.param = stream.readUnsignedByte();
    } else if (b < 0) {
      row.speed = -b - 1;
    } else if (b < FX_ARPEGGIO) {
      row.note = b;
      const int c = stream.readByte();
      if (c < 0) {
        row.speed = -c - 1;
      } else if (c < FX_ARPEGGIO) {
        row.sample = c;
        const int e = stream.readByte();
        if (e < 0) {
          row.speed = -e - 1;
        } else {
          row.effect = e;
          row.param = stream.readUnsignedByte();
        }
      } else {
        row.effect = c;
        row.param = stream.readUnsignedByte();
      }
    } else {
      row.effect = b;
      row.param = stream.readUnsignedByte();
    }
    patterns.push_back(row);
    if (lastTicks >= 0) lastTicks += row.speed + 1;
    if (next < static_cast<size_t>(layout.patternCount) && start + table[next] == stream.position())
      table[next++] = static_cast<int>(patterns.size());
  }
  table[next] = static_cast<int>(patterns.size());
  if (stream.position() & 1) stream.position(stream.position() + 1);

  const auto count = static_cast<uint32_t>(layout.patternCount);
  // trackplay: a track naming a pattern beyond the table plays pattern 0.
  for (S2Step& step : tracks)
    step.pattern = table[static_cast<uint32_t>(step.pattern) < count ? static_cast<size_t>(step.pattern) : 0];
}

void S2Player::storeSampleBytes(ByteStream& stream) {
  long long total = 0;
  for (const S2Sample& s : samples) total += s.length;
  // trackplay: only the bytes the file holds are stored; what it lacks lies beyond chip memory and
  // plays as silence, as the zeros of a padded store would.
  sampleBytes = static_cast<int>(std::min<long long>(total, stream.bytesAvailable()));
  amiga->memory.clear();
  amiga->store(stream, sampleBytes);
}

void S2Player::initialize() {
  // Negation rewrites sample bytes and effect 0x75 instruments; every playback starts from the file.
  std::copy(pristineMemory.begin(), pristineMemory.end(), amiga->memory.begin());
  samples = pristineSamples;
  instruments = pristineInstruments;

  AmigaPlayer::initialize();
  speed = speedDef;
  // SidMon 2 quirk: the tick counter starts at 0, not at the speed, so the first row is read on the
  // speed-th tick and the song opens with speed - 1 silent ticks.
  tick = 0;
  trackPos = patternPos = 0;
  patternLen = PATTERN_TICKS;
  for (S2Voice& voice : voices) {
    voice.initialize();
    voice.channel = &amiga->channels[static_cast<size_t>(voice.index)];
    voice.step = &NO_STEP;
    voice.row = &NO_ROW;
    voice.instr = &instruments[0];
  }
}

const S2Step& S2Player::trackStep(int index) const {
  // trackplay: positions beyond the track table (fewer entries than 4 x length) read empty steps.
  return index >= 0 && index < static_cast<int>(tracks.size()) ? tracks[static_cast<size_t>(index)] : NO_STEP;
}

const SMRow& S2Player::patternRow(int index) const {
  return index >= 0 && index < static_cast<int>(patterns.size()) ? patterns[static_cast<size_t>(index)]
                                                                 : NO_ROW;
}

S2Instrument& S2Player::instrumentAt(int index) {
  // trackplay: instrument numbers beyond the table play the empty instrument.
  return instruments[index > 0 && index < static_cast<int>(instruments.size()) ? static_cast<size_t>(index)
                                                                               : 0];
}

S2Sample* S2Player::sampleAt(int index) {
  return index >= 0 && index < static_cast<int>(samples.size()) ? &samples[static_cast<size_t>(index)]
                                                                : nullptr;
}

int S2Player::period(int index) {
  // trackplay: notes beyond the table play its nearest end.
  return PERIODS[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(PERIODS.size()) - 1))];
}

int S2Player::listEntry(const std::vector<int>& list, int index) {
  // trackplay: list positions beyond a list table read 0.
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : 0;
}

void S2Player::process() {
  if (++tick >= speed) {
    tick = 0;
    readRows();
  }
  negate();
  for (S2Voice* voice = &voices[0]; voice; voice = voice->next) voiceTick(*voice);
}

void S2Player::readRows() {
  for (S2Voice* voice = &voices[0]; voice; voice = voice->next) readRow(*voice);
  if (++patternPos != patternLen) return;
  patternPos = 0;
  if (++trackPos != length) return;
  trackPos = 0;
  amiga->complete(1);
}

void S2Player::readRow(S2Voice& voice) {
  AmigaChannel& chan = *voice.channel;
  voice.enabled = voice.note = 0;
  if (patternPos == 0) {
    voice.step = &trackStep(trackPos + voice.index * length);
    voice.pattern = voice.step->pattern;
    voice.speed = 0;
  }
  if (--voice.speed < 0) {
    voice.row = &patternRow(voice.pattern++);
    voice.speed = voice.row->speed;
    if (voice.row->note) {
      voice.enabled = 1;
      voice.note = voice.row->note + voice.step->transpose;
      chan.enabled(0);
    }
  }
  voice.pitchBend = 0;
  if (voice.note) startNote(voice);
}

void S2Player::startNote(S2Voice& voice) {
  // SidMon 2 quirk: the wave list starts over at every note, as the arpeggio and vibrato lists do.
  voice.waveCtr = voice.wavePos = voice.sustainCtr = 0;
  voice.arpeggioCtr = voice.arpeggioPos = 0;
  voice.vibratoCtr = voice.vibratoPos = 0;
  voice.pitchBendCtr = voice.noteSlideSpeed = 0;
  voice.adsrPos = ADSR_ATTACK;
  voice.volume = 0;
  if (voice.row->sample) {
    voice.instrument = voice.row->sample;
    voice.instr = &instrumentAt(voice.instrument + voice.step->soundTranspose);
  }
  // SidMon 2 quirk: every note, with or without an instrument, starts on the first sample of the wave
  // list.
  voice.sample = sampleAt(listEntry(waves, voice.instr->wave));
  voice.original = voice.note + listEntry(arpeggios, voice.instr->arpeggio);
  voice.period = period(voice.original);
  AmigaChannel& chan = *voice.channel;
  chan.period(voice.period);
  startSample(chan, voice.sample);
  chan.enabled(1);
  if (voice.sample) {
    chan.pointer = voice.sample->loopPtr;
    chan.length = voice.sample->repeat;
  }
}

// The channel's next block: the sample, or the silent area when the list names no sample.
void S2Player::startSample(AmigaChannel& chan, const S2Sample* sample) const {
  chan.pointer = sample ? sample->pointer : amiga->loopPtr;
  chan.length = sample ? sample->length : amiga->loopLen;
}

void S2Player::negate() {
  for (S2Voice* voice = &voices[0]; voice; voice = voice->next) {
    S2Sample* s = voice->sample;
    // A sample that several voices play takes one step a tick.
    if (!s || s->negToggle) continue;
    s->negToggle = 1;
    negateStep(*s);
  }
  for (S2Voice* voice = &voices[0]; voice; voice = voice->next)
    if (voice->sample) voice->sample->negToggle = 0;
}

void S2Player::negateStep(S2Sample& s) {
  if (s.negCtr) {
    s.negCtr = (s.negCtr - 1) & 31;
    return;
  }
  s.negCtr = s.negSpeed;
  if (!s.negDir) return;
  const long long at = static_cast<long long>(s.negStart) + s.negPos;
  if (at >= 0 && at < sampleBytes) {
    int& value = amiga->memory[static_cast<size_t>(at)];
    value = ~value;
  }
  s.negPos = wrappingAdd(s.negPos, s.negOffset);
  const int last = s.negLen - 1;
  if (s.negPos < 0) {
    if (s.negDir == 2) {
      s.negPos = last;
      return;
    }
  } else if (s.negPos > last) {
    if (s.negDir == 1) {
      s.negPos = 0;
      return;
    }
  } else {
    return;
  }
  s.negOffset = -s.negOffset;
  s.negPos = wrappingAdd(s.negPos, s.negOffset);
}

void S2Player::voiceTick(S2Voice& voice) {
  S2Instrument& in = *voice.instr;
  AmigaChannel& chan = *voice.channel;
  envelope(voice, in);
  chan.volume(voice.volume >> 2);
  if (in.waveLen && stepList(voice.waveCtr, voice.wavePos, in.waveLen, in.waveSpeed, in.waveDelay)) {
    voice.sample = sampleAt(listEntry(waves, in.wave + voice.wavePos));
    startSample(chan, voice.sample);
  }
  if (in.arpeggioLen &&
      stepList(voice.arpeggioCtr, voice.arpeggioPos, in.arpeggioLen, in.arpeggioSpeed, in.arpeggioDelay))
    voice.period = period(voice.original + listEntry(arpeggios, in.arpeggio + voice.arpeggioPos));
  rowEffect(voice);
  if (in.vibratoLen &&
      stepList(voice.vibratoCtr, voice.vibratoPos, in.vibratoLen, in.vibratoSpeed, in.vibratoDelay))
    voice.period += listEntry(vibratos, in.vibrato + voice.vibratoPos);
  instrumentBend(voice, in);
  noteSlide(voice);
  voice.period = std::clamp(voice.period + voice.pitchBend, MIN_PERIOD, MAX_PERIOD);
  chan.period(voice.period);
}

void S2Player::envelope(S2Voice& voice, const S2Instrument& in) {
  switch (voice.adsrPos) {
    case ADSR_ATTACK:
      voice.volume += in.attackSpeed;
      if (voice.volume >= in.attackMax) {
        voice.volume = in.attackMax;
        voice.adsrPos = ADSR_DECAY;
      }
      break;
    case ADSR_DECAY:
      if (!in.decaySpeed) {
        voice.adsrPos = ADSR_SUSTAIN;
        break;
      }
      voice.volume -= in.decaySpeed;
      if (voice.volume <= in.decayMin) {
        voice.volume = in.decayMin;
        voice.adsrPos = ADSR_SUSTAIN;
      }
      break;
    case ADSR_SUSTAIN:
      // SidMon 2 quirk: the sustain value is a hold time; the counter climbs to it.
      if (voice.sustainCtr == in.sustain)
        voice.adsrPos = ADSR_RELEASE;
      else
        ++voice.sustainCtr;
      break;
    case ADSR_RELEASE:
      // SidMon 2 quirk: a release of speed 0 ends at once and holds the volume, as a decay of speed 0
      // is skipped; it does not go to its minimum.
      if (!in.releaseSpeed) {
        voice.adsrPos = ADSR_DONE;
        break;
      }
      voice.volume -= in.releaseSpeed;
      if (voice.volume <= in.releaseMin) {
        voice.volume = in.releaseMin;
        voice.adsrPos = ADSR_DONE;
      }
      break;
    default:
      break;
  }
}

// A list steps first on the (delay + 1)-th tick of a note and then every speed + 1 ticks; its
// positions run 1, 2, ..., last, 0, 1, ...
bool S2Player::stepList(int& counter, int& position, int last, int speed, int delay) {
  if (counter != delay) {
    ++counter;
    return false;
  }
  counter = delay - speed;
  position = position == last ? 0 : position + 1;
  return true;
}

void S2Player::rowEffect(S2Voice& voice) {
  const SMRow& row = *voice.row;
  // SidMon 2 quirk: the arpeggio, pitch and volume-slide effects act on the ticks after the row, not
  // on the row tick itself.
  const bool afterRow = tick != 0;
  switch (row.effect) {
    case FX_ARPEGGIO:
      if (afterRow) arpeggio(voice, row.param);
      break;
    case FX_PITCH_UP:
      if (afterRow) voice.pitchBend = -row.param;
      break;
    case FX_PITCH_DOWN:
      if (afterRow) voice.pitchBend = row.param;
      break;
    case FX_VOLUME_UP:
      if (afterRow) volumeSlide(voice, 4 * row.param);
      break;
    case FX_VOLUME_DOWN:
      if (afterRow) volumeSlide(voice, -4 * row.param);
      break;
    case FX_ATTACK:
      // The instrument itself changes, for every later note that uses it.
      voice.instr->attackMax = voice.instr->attackSpeed = row.param;
      break;
    case FX_PATTERN_LENGTH:
      patternLen = row.param;
      break;
    case FX_VOLUME:
      setVolume(voice, row.param);
      break;
    case FX_SPEED:
      if (row.param & 15) speed = row.param & 15;
      break;
    default:
      break;
  }
}

// The row's note, its upper-nibble note and its lower-nibble note in turn, by the tick within the row:
// ticks 3, 6, ... take the upper nibble, ticks 1, 4, ... the note itself, ticks 2, 5, ... the lower one.
void S2Player::arpeggio(S2Voice& voice, int param) {
  const int offsets[] = {param >> 4, 0, param & 15};
  voice.period = period(voice.original + offsets[tick % 3]);
}

// Effects 0x73 and 0x74 act only once the envelope has finished; they move the volume from where the
// envelope left it, up to 255 and down to 0.
void S2Player::volumeSlide(S2Voice& voice, int amount) {
  if (voice.adsrPos != ADSR_DONE) return;
  voice.volume = std::clamp(voice.volume + amount, 0, 255);
}

void S2Player::setVolume(S2Voice& voice, int param) {
  voice.channel->volume(param);
  voice.volume = std::min(4 * param, 255);
}

void S2Player::instrumentBend(S2Voice& voice, const S2Instrument& in) {
  if (!in.pitchBend) return;
  if (voice.pitchBendCtr == in.pitchBendDelay)
    voice.pitchBend += in.pitchBend;
  else
    ++voice.pitchBendCtr;
}

// Effects 1 to 111 (re)start a slide on every tick of their row; it stops exactly on its target.
void S2Player::noteSlide(S2Voice& voice) {
  const SMRow& row = *voice.row;
  if (row.effect && row.effect <= FX_SLIDE_LAST && row.param) {
    // SidMon 2 quirk: the target is the note the effect names, without the track's transpose.
    voice.noteSlideTo = period(row.effect);
    voice.noteSlideSpeed = voice.noteSlideTo < voice.period ? -row.param : row.param;
  }
  if (!voice.noteSlideTo || !voice.noteSlideSpeed) return;
  voice.period += voice.noteSlideSpeed;
  if ((voice.noteSlideSpeed < 0 && voice.period < voice.noteSlideTo) ||
      (voice.noteSlideSpeed > 0 && voice.period > voice.noteSlideTo)) {
    voice.noteSlideSpeed = 0;
    voice.period = voice.noteSlideTo;
  }
}

}  // namespace trackplay
