#include "trackplay/fasttracker/F2Player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace trackplay {

namespace {

// Periods one octave apart halve, rounded to the nearest integer with halves going down.
std::array<int, 121> makePeriods() {
  constexpr std::array<int, 12> OCTAVE = {29024, 27392, 25856, 24384, 23040, 21696,
                                          20480, 19328, 18240, 17216, 16256, 15360};
  std::array<int, 121> periods{};
  for (int i = 0; i < 121; ++i) {
    const int divisor = 1 << (i / 12);
    const int base = OCTAVE[static_cast<size_t>(i % 12)];
    periods[static_cast<size_t>(i)] = (base + (divisor - 1) / 2) / divisor;
  }
  return periods;
}

// The square-root pan law keeps the loudness of a voice constant while it pans.
std::array<double, 257> makePanning() {
  std::array<double, 257> gains{};
  for (int i = 0; i <= 256; ++i) gains[static_cast<size_t>(i)] = std::sqrt(i / 512.0);
  return gains;
}

std::array<int, 256> makeAutoVibrato() {
  std::array<int, 256> wave{};
  for (int i = 0; i < 256; ++i)
    wave[static_cast<size_t>(i)] =
        static_cast<int>(std::lround(-64.0 * std::sin(2.0 * std::numbers::pi * i / 256.0)));
  return wave;
}

// Files come from a stream of at most 2 GB, so offsets past INT_MAX only mean "beyond the end".
int offsetOf(int64_t offset) {
  return static_cast<int>(std::min<int64_t>(offset, std::numeric_limits<int>::max()));
}

std::string trimmedRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// XM sizes are unsigned 32-bit; a size beyond what the stream holds is cut to it.
int sizeWithin(uint32_t size, int available) { return static_cast<int>(std::min<int64_t>(size, available)); }

// The size of the sample header fields that the loader reads.
constexpr int SAMPLE_HEADER_SIZE = 40;

// The instrument header's reserved bytes at its end.
constexpr int RESERVED = 22;
constexpr int EARLY_RESERVED = 2;

constexpr int FORMAT_102 = 0x0102;
constexpr int FORMAT_103 = 0x0103;
constexpr int FORMAT_104 = 0x0104;

constexpr char SIGNATURE[] = "Extended Module: ";
constexpr int SIGNATURE_SIZE = sizeof SIGNATURE - 1;
// The header size counts from its own field at this offset.
constexpr int HEADER_SIZE_FIELD = 60;

constexpr int EMPTY_PATTERN_ROWS = 64;

// Songs wider than this are not XM modules; it keeps rows * channels far inside int.
constexpr int MAX_CHANNELS = 256;

}  // namespace

const std::array<int, 121> F2Player::PERIODS = makePeriods();

const std::array<double, 65> F2Player::VOLUMES = {
    0,        0.005863, 0.013701, 0.021569, 0.029406, 0.037244, 0.045082, 0.052919, 0.060757, 0.068625,
    0.076463, 0.0843,   0.092138, 0.099976, 0.107844, 0.115681, 0.123519, 0.131357, 0.139194, 0.147032,
    0.1549,   0.162738, 0.170575, 0.178413, 0.186251, 0.194119, 0.201956, 0.209794, 0.217632, 0.225469,
    0.233307, 0.241175, 0.249013, 0.25685,  0.264688, 0.272526, 0.280394, 0.288231, 0.296069, 0.303907,
    0.311744, 0.319582, 0.32745,  0.335288, 0.343125, 0.350963, 0.3588,   0.366669, 0.374506, 0.382344,
    0.390182, 0.398019, 0.405857, 0.413725, 0.421563, 0.4294,   0.437238, 0.445076, 0.452944, 0.460781,
    0.468619, 0.476457, 0.484294, 0.492132, 0.5};

const std::array<double, 257> F2Player::PANNING = makePanning();

const std::array<int, 256> F2Player::AUTOVIBRATO = makeAutoVibrato();

F2Player::F2Player(std::shared_ptr<Soundblaster> mixer) : SBPlayer(std::move(mixer)) {}

int F2Player::trackerVersion(const std::string& name) {
  if (name == "FastTracker v2.00   ") return FASTTRACKER_20;
  if (name == "Sk@le Tracker") return SKALE_TRACKER;
  if (name == "MadTracker 2.0") return MADTRACKER_20;
  // Since 1.04 MilkyTracker writes its version behind the name ("MilkyTracker 1.04.00"); older ones pad
  // it with blanks. Both begin with the name and one blank.
  if (name.starts_with("MilkyTracker ")) return MILKYTRACKER;
  if (name.find("OpenMPT") != std::string::npos) return OPENMPT;
  return 0;
}

bool F2Player::hasSignature(ByteStream& stream) {
  if (stream.length() < HEADER_SIZE_FIELD) return false;
  stream.endian = Endian::Little;
  stream.position(0);
  if (stream.readString(SIGNATURE_SIZE) != SIGNATURE) return false;
  stream.position(HEADER_SIZE_FIELD - 2);
  const int format = stream.readUnsignedShort();
  return format >= FORMAT_102 && format <= FORMAT_104;
}

bool F2Player::isModule(ByteStream& stream) {
  if (stream.length() < HEADER_SIZE_FIELD + 4 || !hasSignature(stream)) return false;
  stream.position(HEADER_SIZE_FIELD);
  const int64_t patternsStart = HEADER_SIZE_FIELD + static_cast<int64_t>(stream.readUnsignedInt());
  return patternsStart <= stream.length();
}

int F2Player::amiga(int note, int finetune) {
  // An arpeggio can reach beyond the highest note; it plays the highest note's neighbourhood instead.
  const auto n = static_cast<size_t>(std::clamp(note, LOWER_NOTE, HIGHER_NOTE));
  const int period = PERIODS[n + 1];
  double distance = 0;
  if (finetune < 0) distance = (PERIODS[n] - period) / 64.0;
  if (finetune > 0) distance = (period - PERIODS[n + 2]) / 64.0;
  return static_cast<int>(period - distance * finetune);
}

// ---------------------------------------------------------------------------------------------------
// Loading

void F2Player::loader(ByteStream& stream) {
  if (stream.length() < 360 || !isModule(stream)) return;
  stream.position(SIGNATURE_SIZE);
  title = stream.readString(20);
  stream.readUnsignedByte();
  // trackplay: FastTracker II reads every writer's files alike; the writers it does not know keep their
  // own name beside the format's.
  const std::string name = stream.readString(20);
  const int named = trackerVersion(name);
  writer = named ? std::string() : trimmedRight(name);
  const int found = named ? named : FASTTRACKER_20;

  // Before version 1.04 the instruments came before the patterns, with every sample's data after the
  // patterns, and the instrument headers ended in 2 reserved bytes, not 22.
  const int format = stream.readUnsignedShort();
  const bool early = format == FORMAT_102 || format == FORMAT_103;
  const uint32_t headerSize = stream.readUnsignedInt();
  length = stream.readUnsignedShort();
  restart = stream.readUnsignedShort();
  channels = stream.readUnsignedShort();
  const int patternCount = stream.readUnsignedShort();
  const int instrumentCount = stream.readUnsignedShort();
  linear = stream.readUnsignedShort();
  speed = stream.readUnsignedShort();
  tempo = stream.readUnsignedShort();
  // The replay needs a voice and an order position to stand on.
  if (channels < 1 || channels > MAX_CHANNELS || length < 1) return;
  // A restart beyond the song would make a looping song read past its order list.
  if (restart >= length) restart = 0;

  track.assign(static_cast<size_t>(length), 0);
  for (int& number : track) number = stream.readUnsignedByte();

  stream.position(offsetOf(60 + static_cast<int64_t>(headerSize)));
  if (early) {
    readEarlyLayout(stream, patternCount, instrumentCount, format == FORMAT_102);
  } else {
    readPatterns(stream, patternCount, false);
    instruments.assign(static_cast<size_t>(instrumentCount) + 1, F2Instrument{});
    std::vector<uint32_t> sizes;
    for (size_t i = 1; i < instruments.size(); ++i) {
      const bool more = readInstrument(stream, instruments[i], found == SKALE_TRACKER, false, sizes);
      readSampleData(stream, instruments[i], sizes);
      if (!more || stream.position() >= stream.length()) break;
    }
  }

  F2Instrument& silent = instruments[0];
  silent.samples.assign(1, F2Sample{});
  silent.samples[0].length = 220;
  silent.samples[0].data.assign(221, 0);
  version = found;
}

void F2Player::readEarlyLayout(ByteStream& stream, int patternCount, int instrumentCount, bool byteRows) {
  instruments.assign(static_cast<size_t>(instrumentCount) + 1, F2Instrument{});
  std::vector<std::vector<uint32_t>> sizes(instruments.size());
  for (size_t i = 1; i < instruments.size(); ++i)
    if (!readInstrument(stream, instruments[i], false, true, sizes[i])) break;
  readPatterns(stream, patternCount, byteRows);
  for (size_t i = 1; i < instruments.size(); ++i) readSampleData(stream, instruments[i], sizes[i]);
}

void F2Player::readPatterns(ByteStream& stream, int count, bool byteRows) {
  const int highest = *std::max_element(track.begin(), track.end());
  patterns.assign(static_cast<size_t>(std::max(count, highest + 1)), F2Pattern{});
  // Order entries beyond the file's patterns play an empty pattern of 64 rows; it needs no cells.
  for (size_t i = static_cast<size_t>(count); i < patterns.size(); ++i) lengthenIfEmpty(patterns[i]);
  for (int i = 0; i < count; ++i) {
    F2Pattern& pattern = patterns[static_cast<size_t>(i)];
    const int start = stream.position();
    const uint32_t headerLength = stream.readUnsignedInt();
    stream.readUnsignedByte();
    // Version 1.02 keeps the row count less one in a byte.
    pattern.length = byteRows ? stream.readUnsignedByte() + 1 : stream.readUnsignedShort();
    pattern.size = pattern.length * channels;
    const int packedSize = stream.readUnsignedShort();
    const int packed = offsetOf(start + static_cast<int64_t>(headerLength));
    stream.position(packed);
    if (packedSize == 0) {
      lengthenIfEmpty(pattern);
      continue;
    }
    // Every cell takes at least one byte, so what the stream holds bounds the cells kept.
    pattern.rows.reserve(static_cast<size_t>(std::min(pattern.size, stream.bytesAvailable())));
    for (int c = 0; c < pattern.size; ++c) {
      F2Row row;
      const int first = stream.readUnsignedByte();
      if (first & 0x80) {
        if (first & 1) row.note = stream.readUnsignedByte();
        if (first & 2) row.instrument = stream.readUnsignedByte();
        if (first & 4) row.volume = stream.readUnsignedByte();
        if (first & 8) row.effect = stream.readUnsignedByte();
        if (first & 16) row.param = stream.readUnsignedByte();
      } else {
        row.note = first;
        row.instrument = stream.readUnsignedByte();
        row.volume = stream.readUnsignedByte();
        row.effect = stream.readUnsignedByte();
        row.param = stream.readUnsignedByte();
      }
      if (row.note > 96 && row.note != KEYOFF_NOTE) row.note = 0;
      pattern.rows.push_back(row);
    }
    lengthenIfEmpty(pattern);
    stream.position(offsetOf(packed + static_cast<int64_t>(packedSize)));
  }
}

void F2Player::lengthenIfEmpty(F2Pattern& pattern) const {
  const auto blank = [](const F2Row& row) {
    return !row.note && !row.instrument && !row.volume && !row.effect && !row.param;
  };
  if (!std::all_of(pattern.rows.begin(), pattern.rows.end(), blank)) return;
  // FastTracker II quirk: its loader does not keep patterns without a single entry, and plays each of
  // them as an empty pattern of 64 rows, whatever length the file gives it.
  pattern.rows.clear();
  pattern.length = EMPTY_PATTERN_ROWS;
  pattern.size = EMPTY_PATTERN_ROWS * channels;
}

// Reads one instrument with its sample headers, and the stored size of each sample's data; false when
// the stream has no more instruments.
bool F2Player::readInstrument(ByteStream& stream, F2Instrument& instrument, bool skale, bool early,
                              std::vector<uint32_t>& sizes) {
  sizes.clear();
  // Writers that count instruments they leave out may end the file with a few bytes that are no
  // header; the song has what came before them.
  if (stream.bytesAvailable() < 4) return false;
  const int start = stream.position();
  const uint32_t headerSize = stream.readUnsignedInt();
  if (stream.position() + static_cast<int64_t>(headerSize) >= stream.length()) return false;
  instrument.name = stream.readString(22);
  stream.readUnsignedByte();
  const int count = std::min<int>(stream.readUnsignedShort(), 16);
  if (count == 0) {
    stream.position(offsetOf(start + static_cast<int64_t>(headerSize)));
    return stream.position() < stream.length();
  }
  const uint32_t headerStride = stream.readUnsignedInt();
  // Sk@le Tracker writes 40-byte sample headers; its files are read with that stride whatever the
  // field holds.
  const int stride = skale ? SAMPLE_HEADER_SIZE : sizeWithin(headerStride, stream.length());
  for (int& sample : instrument.noteSamples) sample = stream.readUnsignedByte();
  readEnvelopes(stream, instrument);
  instrument.vibratoType = stream.readUnsignedByte();
  instrument.vibratoSweep = stream.readUnsignedByte();
  instrument.vibratoDepth = stream.readUnsignedByte();
  instrument.vibratoSpeed = stream.readUnsignedByte();
  instrument.fadeout = stream.readUnsignedShort() * 2;
  // Sk@le Tracker ends its instrument headers as the versions before 1.04 did.
  stream.position(stream.position() + (skale || early ? EARLY_RESERVED : RESERVED));
  readSampleHeaders(stream, instrument, count, stride, sizes);
  return stream.position() < stream.length();
}

void F2Player::readEnvelopes(ByteStream& stream, F2Instrument& instrument) {
  F2Data* const both[] = {&instrument.volData, &instrument.panData};
  for (F2Data* data : both)
    for (F2Point& point : data->points) {
      point.frame = stream.readUnsignedShort();
      point.value = stream.readUnsignedShort();
    }
  F2Data& vol = instrument.volData;
  F2Data& pan = instrument.panData;
  vol.total = stream.readUnsignedByte();
  pan.total = stream.readUnsignedByte();
  vol.sustain = stream.readUnsignedByte();
  vol.loopStart = stream.readUnsignedByte();
  vol.loopEnd = stream.readUnsignedByte();
  pan.sustain = stream.readUnsignedByte();
  pan.loopStart = stream.readUnsignedByte();
  pan.loopEnd = stream.readUnsignedByte();
  vol.flags = stream.readUnsignedByte();
  pan.flags = stream.readUnsignedByte();
  for (F2Data* data : both) {
    // The envelope walks its points without looking at their count: keep every index it can reach
    // inside the 12 points (a definition without points holds its first one).
    data->total = std::clamp(data->total, 1, 12);
    data->loopStart = std::min(data->loopStart, data->total - 1);
  }
  instrument.volEnabled = vol.flags & ENVELOPE_ON;
  instrument.panEnabled = pan.flags & ENVELOPE_ON;
}

void F2Player::readSampleHeaders(ByteStream& stream, F2Instrument& instrument, int count, int stride,
                                 std::vector<uint32_t>& sizes) {
  instrument.samples.assign(static_cast<size_t>(count), F2Sample{});
  sizes.assign(static_cast<size_t>(count), 0);
  int header = stream.position();
  for (int i = 0; i < count; ++i) {
    F2Sample& sample = instrument.samples[static_cast<size_t>(i)];
    stream.position(header);
    sizes[static_cast<size_t>(i)] = stream.readUnsignedInt();
    const uint32_t loopStart = stream.readUnsignedInt();
    const uint32_t loopLen = stream.readUnsignedInt();
    sample.volume = stream.readUnsignedByte();
    sample.finetune = stream.readByte();
    sample.loopMode = stream.readUnsignedByte();
    sample.panning = stream.readUnsignedByte();
    sample.relative = stream.readByte();
    stream.readUnsignedByte();
    sample.name = stream.readString(22);
    // Points beyond the end of the file can never be read: sizes are cut to what the file holds.
    sample.length = sizeWithin(sizes[static_cast<size_t>(i)], stream.length());
    sample.loopStart = sizeWithin(loopStart, stream.length());
    sample.loopLen = sizeWithin(loopLen, stream.length() - sample.loopStart);
    header = offsetOf(header + static_cast<int64_t>(stride));
  }
  stream.position(header);
}

// Reads the data of the instrument's samples, whose stored sizes its headers gave, from where the stream
// stands.
void F2Player::readSampleData(ByteStream& stream, F2Instrument& instrument,
                              const std::vector<uint32_t>& sizes) {
  int64_t data = stream.position();
  for (size_t i = 0; i < sizes.size(); ++i) {
    F2Sample& sample = instrument.samples[i];
    if (sample.length == 0) continue;
    stream.position(offsetOf(data));
    if (sample.loopMode & 16) {
      sample.bits = 16;
      sample.length /= 2;
      sample.loopStart /= 2;
      sample.loopLen /= 2;
    }
    // The mixer knows three loop types; type 3 has the ping-pong bit set and plays as one.
    sample.loopMode &= 3;
    if (sample.loopMode == 3) sample.loopMode = SBSample::LOOP_PING_PONG;
    if (sample.loopLen == 0) sample.loopMode = SBSample::LOOP_OFF;
    sample.store(stream);
    data += sizes[i];
  }
  stream.position(offsetOf(data));
}

// ---------------------------------------------------------------------------------------------------
// Sequencer

void F2Player::initialize() {
  SBPlayer::initialize();
  order = 0;
  position = 0;
  nextOrder = -1;
  nextPosition = -1;
  patternDelay = 0;
  patternOffset = 0;
  complete = 0;
  songLoop.reset();
  pattern = nullptr;
  voices.assign(static_cast<size_t>(channels), F2Voice{});
  for (int i = 0; i < channels; ++i) {
    F2Voice& voice = voices[static_cast<size_t>(i)];
    voice.index = i;
    voice.next = i + 1 < channels ? &voices[static_cast<size_t>(i) + 1] : nullptr;
    voice.channel = &mixer->channels[static_cast<size_t>(i)];
    voice.playing = &instruments[0];
    voice.sample = &instruments[0].samples[0];
    voice.fadeVolume = 65536;
  }
}

int F2Player::sampleCount() const {
  int count = 0;
  for (size_t i = 1; i < instruments.size(); ++i) count += static_cast<int>(instruments[i].samples.size());
  return count;
}

int F2Player::instrumentCount() const {
  return instruments.empty() ? 0 : static_cast<int>(instruments.size()) - 1;
}

void F2Player::process() {
  if (tick == 0) {
    startRow();
  } else {
    for (F2Voice* voice = &voices[0]; voice; voice = voice->next) {
      const F2Row& row = pattern->cell(position + voice->index);
      volumeColumnOtherTick(*voice, row);
      // The delay is the row's effect, so it acts after the volume column; each repetition of a
      // delayed row plays its delayed note again.
      if (voice->delay && tick % timer == (row.param & 15)) delayedNote(*voice, row);
      effectOtherTick(*voice, row);
    }
  }
  endTick();
}

void F2Player::startRow() {
  if (nextOrder >= 0) order = nextOrder;
  if (nextPosition >= 0) position = nextPosition;
  nextOrder = -1;
  nextPosition = -1;
  // A jump past the last order position followed by a break in a higher channel names no order
  // position; the song goes on where it restarts.
  if (order >= length) order = restart;
  pattern = &patterns[static_cast<size_t>(track[static_cast<size_t>(order)])];
  jumpMet = false;
  for (F2Voice* voice = &voices[0]; voice; voice = voice->next) {
    const F2Row& row = pattern->cell(position + voice->index);
    // FastTracker II quirk: a row with a note delay ED1 ... EDF does nothing on its first tick, not even
    // its volume column; ED0 is no delay at all.
    voice->delay = row.effect == FX_EXTENDED_EFFECTS && (row.param >> 4) == EX_NOTE_DELAY && (row.param & 15);
    if (voice->delay) {
      // FastTracker II quirk: the instrument number is taken at once, also when the delay never comes.
      if (row.instrument) voice->instrument = instrumentAt(row.instrument);
      continue;
    }
    startNote(*voice, row);
    volumeColumnFirstTick(*voice, row);
    effectFirstTick(*voice, row);
  }
}

// FastTracker II plays a delayed note without its effect (so a tone portamento beside it neither slides
// nor changes its target), starts the instrument's envelopes again whether or not the row names it,
// and takes from the volume column only a volume or a panning.
void F2Player::delayedNote(F2Voice& voice, const F2Row& row) {
  // FastTracker II quirk: a delay without a note plays the last note again, from its start, with the
  // instrument named last.
  startNote(voice, F2Row{row.note ? row.note : voice.lastNote, row.instrument, 0, 0, 0});
  restartInstrument(voice, voice.instrument);
  // FastTracker II quirk: beside a delayed key-off the panning is lost.
  setVolumeOrPanning(voice, row.volume, row.note != KEYOFF_NOTE);
}

const F2Instrument* F2Player::instrumentAt(int number) const {
  if (number >= static_cast<int>(instruments.size())) return nullptr;
  const F2Instrument& instrument = instruments[static_cast<size_t>(number)];
  return instrument.samples.empty() ? nullptr : &instrument;
}

const F2Sample* F2Player::noteSample(const F2Instrument& instrument, int note) const {
  const auto index = static_cast<size_t>(instrument.noteSamples[static_cast<size_t>(note - 1)]);
  // A sample number the instrument does not have plays as an empty sample slot would: silence.
  return index < instrument.samples.size() ? &instrument.samples[index] : &absentSample;
}

void F2Player::startNote(F2Voice& voice, const F2Row& row) {
  const bool porta = row.effect == FX_TONE_PORTAMENTO || row.effect == FX_TONE_PORTA_VOLUME_SLIDE ||
                     (row.volume >> 4) == VX_TONE_PORTAMENTO;
  if (voice.arpDelta) {
    voice.arpDelta = 0;
    voice.flags |= UPDATE_PERIOD;
  }
  const bool k00 = row.effect == FX_KEYOFF && row.param == 0;
  const bool released = row.note == KEYOFF_NOTE || k00;
  if (released) keyOff(voice);
  if (row.instrument) {
    voice.instrument = instrumentAt(row.instrument);
    // FastTracker II quirk: an instrument number restarts the instrument that plays, not the one it
    // names, unless a note starts that one below; beside a key-off it does not take the release back.
    if (!released) restartInstrument(voice, voice.playing);
    voice.flags |= UPDATE_VOLUME | UPDATE_PANNING | SHORT_RAMP;
  }

  // A volume set on the row sounds again after a tremor's silent phase.
  if (row.effect == FX_SET_VOLUME || (row.volume >= 0x10 && row.volume <= 0x50)) voice.tremorSilent = 0;

  // FastTracker II quirk: a note beside K00 is not played.
  const bool hasNote = row.note && row.note != KEYOFF_NOTE && !k00;
  // An instrument number alone gives the voice back its sample's volume and panning, as FastTracker II
  // does; songs rely on it to bring a faded or silenced channel back (drum parts, echoes).
  if (row.instrument && !hasNote && voice.sample) {
    voice.volume = voice.sample->volume;
    voice.panning = voice.sample->panning;
  }
  if (hasNote && porta) {
    aimPortamento(voice, row);
  } else if (hasNote && !voice.instrument) {
    voice.volume = 0;
    voice.flags = UPDATE_VOLUME | SHORT_RAMP;
  } else if (hasNote) {
    playNote(voice, row);
  }

  if (!hasNote && voice.vibratoReset && row.effect != FX_VIBRATO && row.effect != FX_VIBRATO_VOLUME_SLIDE) {
    voice.vibDelta = 0;
    voice.vibratoReset = 0;
    voice.flags |= UPDATE_PERIOD;
  }
}

// FastTracker II quirk: a tone portamento aims with the relative note of the sample that plays and the
// voice's finetune, whatever sample the note names in the instrument; an instrument number beside it
// stands for the playing instrument, which starts again with its own sample's volume and panning.
void F2Player::aimPortamento(F2Voice& voice, const F2Row& row) {
  const int note = row.note - 1 + voice.sample->relative;
  if (note >= LOWER_NOTE && note <= HIGHER_NOTE) voice.aimPortamento(notePeriod(note, voice.finetune));
  if (row.instrument) {
    const int finetune = voice.finetune;
    voice.reset();
    voice.finetune = finetune;
    voice.fadeDelta = voice.playing->fadeout;
  }
}

void F2Player::playNote(F2Voice& voice, const F2Row& row) {
  const F2Instrument& instrument = *voice.instrument;
  voice.lastNote = row.note;
  const F2Sample* sample = noteSample(instrument, row.note);
  const int note = row.note - 1 + sample->relative;
  // FastTracker II quirk: a note that the sample's relative note takes outside the table plays nothing;
  // an instrument number beside it acts as if alone. One semitone below C-0 is the exception: it plays
  // the sample from its start at the period the voice had (on a voice's first note, 0: it stands still).
  const bool below = note == LOWER_NOTE - 1;
  if (!below && (note < LOWER_NOTE || note > HIGHER_NOTE)) {
    if (row.instrument) {
      voice.volume = voice.sample->volume;
      voice.panning = voice.sample->panning;
    }
    return;
  }
  voice.sample = sample;
  if (row.instrument) {
    voice.volEnabled = instrument.volEnabled;
    voice.panEnabled = instrument.panEnabled;
    voice.flags |= UPDATE_ALL;
    voice.reset();
    voice.fadeDelta = instrument.fadeout;
  } else {
    voice.flags |= UPDATE_PERIOD | UPDATE_TRIGGER;
    voice.finetune = (sample->finetune >> 3) << 2;
  }
  if (row.effect == FX_EXTENDED_EFFECTS && (row.param >> 4) == EX_SET_FINETUNE)
    voice.finetune = ((row.param & 15) - 8) * 8;
  if (below) return;
  voice.note = note;
  voice.period = notePeriod(note, voice.finetune);
  voice.glissPeriod = 0;
}

// FastTracker II releases the envelopes' sustain and starts the fade-out; an instrument without a volume
// envelope is silenced, until a volume command sets a volume again (the sample plays on).
void F2Player::keyOff(F2Voice& voice) {
  voice.keyoff = 1;
  voice.fadeEnabled = 1;
  if (!voice.playing->volEnabled) {
    voice.volume = 0;
    voice.flags |= UPDATE_VOLUME | SHORT_RAMP;
  }
}

// What an instrument number starts again even without a note: envelopes, sustain and the fade-out of
// the given instrument.
void F2Player::restartInstrument(F2Voice& voice, const F2Instrument* instrument) {
  voice.volEnvelope.reset();
  voice.panEnvelope.reset();
  voice.keyoff = 0;
  voice.fadeEnabled = 0;
  voice.fadeVolume = 65536;
  if (instrument) voice.fadeDelta = instrument->fadeout;
  voice.tremorPos = 0;
  voice.tremorSilent = 0;
  voice.retrigCount = 0;
}

// FastTracker II quirk: the tracker finds a linear period's octave as a shift of 14 less the octave
// counted from the highest note, in 5 bits of a 16-bit index; periods beyond the lowest note (9216)
// wrap that index, and the octave cycles through the whole range of shifts: the pitch that slides down
// past C-0 jumps to the top and falls again.
double F2Player::linearFrequency(int period) {
  const int index = (9216 - period) & 0xFFFF;
  const int shift = (14 - index / 768) & 31;
  return 8363.0 * 256.0 * std::exp2((index % 768) / 768.0 - shift);
}

int F2Player::notePeriod(int note, int finetune) const {
  return linear ? (120 - note) * 64 - finetune : amiga(note, finetune);
}

void F2Player::endTick() {
  if (++tick < timer + patternDelay) return;
  const bool delayed = patternDelay > 0;
  patternDelay = 0;
  tick = 0;
  // Only a pattern loop names a row of this order position without naming an order position.
  if (nextOrder < 0 && nextPosition >= 0) songLoop.rewind(nextPosition / channels);
  const bool named = nextPosition >= 0 || complete;
  endRow();
  if (delayed && named) passDelayedJump();
  // trackplay: the row that starts next was played before, so the song has looped and ends as it does at
  // the end of its order list.
  const int to = nextOrder < 0 ? order : nextOrder < length ? nextOrder : restart;
  if (songLoop.arrive(to, nextPosition / channels)) hardware->complete(1);
}

void F2Player::endRow() {
  if (nextPosition != -1) return;
  nextPosition = position + channels;
  if (nextPosition >= pattern->size || complete) moveToOrderAfter(order);
}

// Play goes on at the order position after the given one, at its first row or the row a pattern loop
// left; past the last order position the song is complete and goes on where it restarts.
void F2Player::moveToOrderAfter(int from) {
  nextOrder = from + 1;
  nextPosition = patternOffset;
  patternOffset = 0;
  if (nextOrder >= length) {
    nextOrder = restart;
    hardware->complete(1);
    // A looping song starts over as it first began; left set, every row end would skip to the next
    // order position.
    complete = 0;
  }
}

// FastTracker II quirk: the tracker repeats a row with a pattern delay as rows of their own, and a
// jump, break or loop of the row takes effect at its first repetition: the others pass at the row it
// names, and play goes on at the row after that one, or at the next order position when there is none.
void F2Player::passDelayedJump() {
  const int to = nextOrder < 0 ? order : nextOrder;
  nextPosition += channels;
  if (nextPosition >= patterns[static_cast<size_t>(track[static_cast<size_t>(to)])].size)
    moveToOrderAfter(to);
}

// ---------------------------------------------------------------------------------------------------
// Handing the voices to the mixer

void F2Player::fast() {
  handVoices([this](SBChannel& channel, const SBUpdate& update) { mixer->updateFast(channel, update); });
}

void F2Player::accurate() {
  handVoices([this](SBChannel& channel, const SBUpdate& update) { mixer->updateAccurate(channel, update); });
}

template <class Program>
void F2Player::handVoices(Program program) {
  for (F2Voice* voice = &voices[0]; voice; voice = voice->next) program(*voice->channel, voiceUpdate(*voice));
}

SBUpdate F2Player::voiceUpdate(F2Voice& voice) {
  int flags = voice.flags;
  voice.flags = 0;
  SBUpdate update;
  if (flags & UPDATE_TRIGGER) {
    update.trigger = true;
    update.sample = voice.sampleOffset < voice.sample->length ? voice.sample : &absentSample;
    update.offset = voice.sampleOffset;
    // A retrigger after the instrument was lost keeps the voice on the silent instrument.
    voice.playing = voice.instrument ? voice.instrument : &instruments[0];
    voice.sampleOffset = 0;
  }
  const F2Instrument& playing = *voice.playing;
  const int vibrato = playing.vibratoSpeed ? voice.autoVibrato() : 0;

  // 64-bit, because a slid volume times a runaway envelope of a broken file can leave int.
  int64_t volume = voice.tremorSilent ? 0 : voice.volume + voice.volDelta;
  if (playing.volEnabled) {
    if (voice.volEnabled && !voice.volEnvelope.stopped)
      envelope(voice, voice.volEnvelope, playing.volData, true);
    volume = (volume * voice.volEnvelope.value) >> 6;
    flags |= UPDATE_VOLUME;
  }
  // FastTracker II quirk: the fade-out after a key-off runs with and without a volume envelope, and
  // a finished one keeps the voice silent, whatever volume is set, until an instrument starts again.
  if (voice.fadeEnabled) {
    flags |= UPDATE_VOLUME;
    voice.fadeVolume -= voice.fadeDelta;
    if (voice.fadeVolume < 0) {
      voice.fadeVolume = 0;
      voice.fadeEnabled = 0;
      voice.volEnvelope.value = 0;
      voice.volEnvelope.stopped = 1;
      voice.panEnvelope.stopped = 1;
    }
  }
  volume = (volume * voice.fadeVolume) >> 16;

  int panning = voice.panning;
  if (playing.panEnabled) {
    if (voice.panEnabled && !voice.panEnvelope.stopped)
      envelope(voice, voice.panEnvelope, playing.panData, false);
    panning = envelopePanning(voice.panning, voice.panEnvelope.value);
    flags |= UPDATE_PANNING;
  }

  update.updateVolume = flags & UPDATE_VOLUME;
  update.gain = VOLUMES[static_cast<size_t>((std::clamp<int64_t>(volume, 0, 64) * master) >> 6)];
  update.shortRamp = flags & SHORT_RAMP;
  update.updatePanning = flags & UPDATE_PANNING;
  update.panning = panning;
  update.lpan = PANNING[static_cast<size_t>(256 - panning)];
  update.rpan = PANNING[static_cast<size_t>(panning)];
  update.updatePitch = flags & UPDATE_PERIOD;
  if (update.updatePitch) update.step = step(vibrato + voice.period + voice.arpDelta + voice.vibDelta);
  return update;
}

// FastTracker II quirk: the envelope swings the voice's own panning as far as its nearer edge allows
// (32 is the middle of the swing), in 8 bits: a full swing (64) from the centre or right of it wraps
// to the left edge.
int F2Player::envelopePanning(int panning, int value) {
  const int room = 128 - std::abs(panning - 128);
  return (panning + (((value - 32) * room) >> 5)) & 0xFF;
}

// Points per output frame, truncated to 65536ths as the tracker's mixer counts them.
double F2Player::step(int period) const {
  // FastTracker II quirk: the tracker hands its mixer a 16-bit period, so one slid or swung out of
  // that range wraps; period 0 stands still.
  period &= 0xFFFF;
  if (period == 0) return 0;
  const double frequency = linear ? linearFrequency(period) : 14317456.0 / period;
  const double fixed =
      std::floor(std::min(frequency * 65536.0 / hardware->rate(), Soundblaster::MAX_STEP * 65536.0));
  return fixed / 65536.0;
}

}  // namespace trackplay
