#include "trackplay/deltamusic/D2Player.h"

#include <algorithm>

#include "trackplay/deltamusic/DeltaMusic.h"

namespace trackplay {

const std::array<int, 85> D2Player::PERIODS = {
    0,    6848, 6464, 6096, 5760, 5424, 5120, 4832, 4560, 4304, 4064, 3840,  //
    3616, 3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920,  //
    1808, 1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960,   //
    904,  856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480,   //
    452,  428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,   //
    226,  214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120,   //
    113,  113,  113,  113,  113,  113,  113,  113,  113,  113,  113,  113,  113};

namespace {

constexpr int TAG_AT = 3014;
constexpr int ARPEGGIOS_AT = 3018;
constexpr int LISTS_AT = 4042;
constexpr int WAVEFORM = 256;
constexpr int WAVE_TABLE = 48;
constexpr int TABLE_CONTROL = 255;
constexpr int ARPEGGIO_END = -128;
constexpr int LAST_SEGMENT = 12;
constexpr int SAMPLE_BLOCKS = 8;

int periodOf(int note) { return periodAt(D2Player::PERIODS, note); }

// The segments of the volume and vibrato tables run 0, 3, 6, 9, 12; the last one repeats.
int nextSegment(int pos) { return pos + 3 > LAST_SEGMENT ? LAST_SEGMENT : pos + 3; }

}  // namespace

D2Player::D2Player(std::shared_ptr<Amiga> mixer) : AmigaPlayer(std::move(mixer)) {
  for (size_t i = 0; i + 1 < voices.size(); ++i) voices[i].next = &voices[i + 1];
}

void D2Player::volume(double value) {
  AmigaPlayer::volume(value);
  startMaster = amiga->master;
}

void D2Player::loader(ByteStream& stream) {
  if (stream.length() < ARPEGGIOS_AT) return;
  stream.position(TAG_AT);
  if (stream.readString(4) != ".FNL") return;

  stream.position(LISTS_AT);
  std::array<int, 4> sizes{};
  for (size_t v = 0; v < 4; ++v) {
    data[4 + v] = stream.readUnsignedShort();
    sizes[v] = stream.readUnsignedShort();
    data[8 + v] = sizes[v] / 2;
    data[v] = v ? data[v - 1] + data[8 + v - 1] : 0;
    // trackplay: a restart outside its list starts the list over.
    if (data[4 + v] >= data[8 + v]) data[4 + v] = 0;
  }
  tracks.clear();
  int at = stream.position();
  for (size_t v = 0; v < 4; ++v) {
    stream.position(at);
    for (int i = 0; i < data[8 + v]; ++i) {
      const int pattern = stream.readUnsignedByte();
      tracks.push_back(AmigaStep{pattern * 16, stream.readByte()});
    }
    at += sizes[v];
  }
  stream.position(at);

  const uint32_t patternBytes = stream.readUnsignedInt();
  // Patterns cut short end the load with end of data; find that out before allocating for them.
  if (patternBytes > static_cast<uint32_t>(stream.bytesAvailable())) throw EndOfDataError();
  patterns.assign(patternBytes / 4, AmigaRow{});
  for (AmigaRow& row : patterns) {
    row.note = stream.readUnsignedByte();
    row.sample = stream.readUnsignedByte();
    row.effect = stream.readUnsignedByte() - 1;
    row.param = stream.readUnsignedByte();
  }

  readInstruments(stream);
  const uint32_t waveBytes = stream.readUnsignedInt();
  if (waveBytes > static_cast<uint32_t>(stream.bytesAvailable())) throw EndOfDataError();
  amiga->store(stream, static_cast<int>(waveBytes));
  // trackplay: the noise is written over the first 64 bytes of chip memory; a song with fewer bytes
  // of waveforms gets room for it, so that the noise never overwrites a sample.
  if (amiga->memory.size() < NOISE_BYTES) amiga->memory.resize(NOISE_BYTES, 0);
  readSampleData(stream);

  stream.position(ARPEGGIOS_AT);
  for (int& offset : arpeggios) offset = stream.readByte();

  D2Sample silent;
  silent.pointer = silent.loopPtr = static_cast<int>(amiga->memory.size());
  silent.length = silent.repeat = 2;
  silent.synth = -1;
  // trackplay: sampled instruments without a sample block of their own play silence.
  for (D2Sample& sample : samples)
    if (sample.synth < 0 && sample.index >= SAMPLE_BLOCKS) sample.pointer = sample.loopPtr = silent.pointer;
  samples.push_back(silent);
  const int last = static_cast<int>(samples.size()) - 1;
  // trackplay: rows naming an instrument beyond the last one play the silent one.
  for (AmigaRow& row : patterns)
    if (row.sample > last) row.sample = last;
  startMaster = amiga->master;
  version = DELTAMUSIC_20;
}

// The first instrument is at offset 0 of the records; then one at every offset of the table that
// differs from its last entry.
void D2Player::readInstruments(ByteStream& stream) {
  const int table = stream.position();
  const int records = table + 256;
  stream.position(table + 254);
  const int last = stream.readUnsignedShort();
  std::vector<int> offsets{0};
  stream.position(table);
  for (int i = 0; i < 128; ++i) {
    const int offset = stream.readUnsignedShort();
    if (offset != last) offsets.push_back(offset);
  }
  samples.clear();
  for (const int offset : offsets) {
    stream.position(records + offset);
    D2Sample s;
    s.length = stream.readUnsignedShort() * 2;
    s.loop = stream.readUnsignedShort();
    s.repeat = stream.readUnsignedShort() * 2;
    for (int& value : s.volumes) value = stream.readUnsignedByte();
    for (int& value : s.vibratos) value = stream.readUnsignedByte();
    s.pitchBend = stream.readUnsignedShort();
    s.synth = stream.readByte();
    s.index = stream.readUnsignedByte();
    for (int& entry : s.table) entry = stream.readUnsignedByte();
    samples.push_back(s);
  }
}

void D2Player::readSampleData(ByteStream& stream) {
  stream.position(stream.position() + 64);
  std::array<uint32_t, SAMPLE_BLOCKS> blocks{};
  for (uint32_t& offset : blocks) offset = stream.readUnsignedInt();
  const long long base = stream.position();
  for (D2Sample& sample : samples) {
    if (sample.synth >= 0 || sample.index >= SAMPLE_BLOCKS) continue;
    const long long at =
        std::min<long long>(base + blocks[static_cast<size_t>(sample.index)], stream.length());
    sample.pointer = amiga->store(stream, sample.length, static_cast<int>(at));
    sample.loopPtr = sample.pointer + sample.loop;
  }
}

void D2Player::initialize() {
  AmigaPlayer::initialize();
  speed = 5;
  tick = 1;
  noise = 0;
  // trackplay: the songs' master volume and filter commands start from the same state at every
  // playback.
  amiga->master = startMaster;
  amiga->filter.active = 0;
  for (D2Voice& voice : voices) {
    voice.initialize();
    voice.channel = &amiga->channels[static_cast<size_t>(voice.index)];
    voice.sample = &samples.back();
    voice.trackPtr = data[static_cast<size_t>(voice.index)];
    voice.restart = data[static_cast<size_t>(4 + voice.index)];
    voice.trackLen = data[static_cast<size_t>(8 + voice.index)];
  }
  unsigned playing = 0;
  for (const D2Voice& voice : voices)
    if (voice.trackLen >= 1) playing |= 1u << voice.index;
  pass.reset(playing);
}

void D2Player::process() {
  makeNoise();
  if (--tick < 0) tick = speed;
  for (D2Voice* voice = &voices[0]; voice; voice = voice->next)
    if (voice->trackLen >= 1) tickVoice(*voice, tick == 0);
  for (D2Voice* voice = &voices[0]; voice; voice = voice->next)
    if (startsOverNext(*voice) && pass.startsOver(voice->index)) amiga->complete(1);
}

// The voice has played its list's last step and starts a pattern on the next tick, a row tick.
bool D2Player::startsOverNext(const D2Voice& voice) const {
  const bool rowsNext = tick == 1 || (tick <= 0 && speed == 0);
  return voice.listEnd && voice.patternPos == 0 && rowsNext;
}

// Sixteen rounds of the generator refill the noise waveform at the start of chip memory.
void D2Player::makeNoise() {
  int* memory = amiga->memory.data();
  for (int i = 0; i < NOISE_BYTES; i += 4) {
    noise = ((noise << 7) | (noise >> 25)) + 0x6ECA756Du;
    noise ^= 0x9E59A92Bu;
    memory[i] = static_cast<int8_t>(noise >> 24);
    memory[i + 1] = static_cast<int8_t>(noise >> 16);
    memory[i + 2] = static_cast<int8_t>(noise >> 8);
    memory[i + 3] = static_cast<int8_t>(noise);
  }
}

void D2Player::tickVoice(D2Voice& voice, bool rowTick) {
  AmigaChannel& chan = *voice.channel;
  if (voice.sample->synth < 0) {
    chan.pointer = voice.sample->loopPtr;
    chan.length = voice.sample->repeat;
  }
  if (rowTick) readRow(voice);
  const D2Sample& sample = *voice.sample;
  if (sample.synth >= 0) waveTable(voice);
  vibrato(voice);
  envelope(voice);
  if (voice.portamento) voice.finalPeriod = approach(voice.finalPeriod, voice.period, voice.portamento);
  arpeggio(voice);
  // Delta Music 2 quirk: the bend is added to the vibrato offset, so it keeps accumulating.
  voice.vibratoPeriod -= sample.pitchBend - voice.pitchBend;
  chan.period(voice.finalPeriod + voice.vibratoPeriod);
  chan.volume(std::min((voice.volume >> 2) & 63, voice.volumeMax));
  chan.enabled(1);
}

void D2Player::readRow(D2Voice& voice) {
  if (voice.patternPos == 0) {
    voice.step = tracks[static_cast<size_t>(voice.trackPtr + voice.trackPos)];
    voice.listEnd = ++voice.trackPos >= voice.trackLen ? 1 : 0;
    if (voice.listEnd) voice.trackPos = voice.restart;
  }
  const size_t at = static_cast<size_t>(voice.step.pattern + voice.patternPos);
  // trackplay: rows beyond the pattern data are empty.
  const AmigaRow& row = at < patterns.size() ? patterns[at] : blank;
  voice.row = &row;
  if (row.note) startNote(voice, row);
  command(voice, row);
  voice.patternPos = (voice.patternPos + 1) & 15;
}

void D2Player::startNote(D2Voice& voice, const AmigaRow& row) {
  AmigaChannel& chan = *voice.channel;
  chan.enabled(0);
  voice.note = row.note;
  voice.period = periodOf(row.note + voice.step.transpose);
  voice.sample = &samples[static_cast<size_t>(row.sample)];
  const D2Sample& sample = *voice.sample;
  if (sample.synth < 0) {
    chan.pointer = sample.pointer;
    chan.length = sample.length;
  }
  voice.arpeggioPos = voice.tableCtr = voice.tablePos = voice.vibratoPos = voice.vibratoDir = 0;
  voice.vibratoPeriod = voice.volume = voice.volumePos = voice.volumeSustain = 0;
  voice.vibratoCtr = sample.vibratos[1];
  voice.vibratoSustain = sample.vibratos[2];
}

void D2Player::command(D2Voice& voice, const AmigaRow& row) {
  const int param = row.param;
  switch (row.effect) {
    case CMD_SPEED:
      speed = param & 15;
      break;
    case CMD_FILTER:
      amiga->filter.active = param;
      break;
    case CMD_BEND_UP:
      voice.pitchBend = -(param & 255);
      break;
    case CMD_BEND_DOWN:
      voice.pitchBend = param & 255;
      break;
    case CMD_PORTAMENTO:
      voice.portamento = param;
      break;
    case CMD_VOLUME:
      voice.volumeMax = param & 63;
      break;
    case CMD_MASTER_VOLUME:
      amiga->volume(param);
      break;
    case CMD_ARPEGGIO:
      voice.arpeggioPtr = (param & 63) * 16;
      break;
    default:
      break;
  }
}

// An entry selects waveform e; 255 followed by an entry jumps to the entry that it names, and 255
// followed by 255 keeps the waveform for this step.
void D2Player::waveTable(D2Voice& voice) {
  if (voice.tableCtr) {
    --voice.tableCtr;
    return;
  }
  const D2Sample& sample = *voice.sample;
  voice.tableCtr = sample.index;
  int entry = sample.table[static_cast<size_t>(voice.tablePos)];
  if (entry == TABLE_CONTROL) {
    // trackplay: a control byte in the last entry reads its target from the first.
    voice.tablePos = (voice.tablePos + 1) % WAVE_TABLE;
    entry = sample.table[static_cast<size_t>(voice.tablePos)];
    if (entry != TABLE_CONTROL) {
      // trackplay: targets beyond the table wrap into it.
      voice.tablePos = entry % WAVE_TABLE;
      entry = sample.table[static_cast<size_t>(voice.tablePos)];
    }
  }
  if (entry == TABLE_CONTROL) return;
  voice.channel->pointer = entry * WAVEFORM;
  voice.channel->length = sample.length;
  voice.tablePos = (voice.tablePos + 1) % WAVE_TABLE;
}

void D2Player::vibrato(D2Voice& voice) {
  const auto& table = voice.sample->vibratos;
  const int step = table[static_cast<size_t>(voice.vibratoPos)];
  voice.vibratoPeriod += voice.vibratoDir ? -step : step;
  if (--voice.vibratoCtr == 0) {
    voice.vibratoCtr = table[static_cast<size_t>(voice.vibratoPos + 1)];
    voice.vibratoDir = ~voice.vibratoDir;
  }
  if (voice.vibratoSustain) {
    --voice.vibratoSustain;
    return;
  }
  voice.vibratoPos = nextSegment(voice.vibratoPos);
  voice.vibratoSustain = table[static_cast<size_t>(voice.vibratoPos + 2)];
}

// Each segment moves the level by its speed towards its target; past the target the next segment
// begins after the sustain of the one just finished.
void D2Player::envelope(D2Voice& voice) {
  if (voice.volumeSustain) {
    --voice.volumeSustain;
    return;
  }
  const auto& table = voice.sample->volumes;
  const int speed = table[static_cast<size_t>(voice.volumePos)];
  const int target = table[static_cast<size_t>(voice.volumePos + 1)];
  const bool falling = target < voice.volume;
  voice.volume += falling ? -speed : speed;
  if (falling ? voice.volume >= target : voice.volume <= target) return;
  voice.volume = target;
  voice.volumePos = nextSegment(voice.volumePos);
  voice.volumeSustain = table[static_cast<size_t>(voice.volumePos - 1)];
}

void D2Player::arpeggio(D2Voice& voice) {
  int offset = arpeggios[static_cast<size_t>(voice.arpeggioPtr + voice.arpeggioPos)];
  if (offset == ARPEGGIO_END) {
    voice.arpeggioPos = 0;
    offset = arpeggios[static_cast<size_t>(voice.arpeggioPtr)];
  }
  voice.arpeggioPos = (voice.arpeggioPos + 1) & 15;
  if (!voice.portamento)
    voice.finalPeriod = periodOf(std::max(0, voice.note + voice.step.transpose + offset));
}

}  // namespace trackplay
