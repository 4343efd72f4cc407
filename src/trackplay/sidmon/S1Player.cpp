/*
 * Finds a SidMon 1 song inside its player program, loads it and plays it tick by tick. The loader
 * locates the data by the code that addresses them, then reads the tables in an order that lets
 * later ones be checked against the sizes of earlier ones. process collects a voice's pointer,
 * length, period and volume in shared aud fields, works envelope and pitch effects into them, and
 * hands them to the channel. After the voices it advances the song and rewrites waveforms in mixer
 * memory, which is why initialize restores saved copies first.
 */
#include "trackplay/sidmon/S1Player.h"

#include <algorithm>
#include <string_view>

namespace trackplay {

namespace {

// Entry 0, seven finetune blocks of 67 (blocks 1 to 6 start with 7 unused zeros), then the table the
// SIDMON_1444 player uses: three lower periods before block 0 again.
// clang-format off
constexpr std::array<int, 540> PERIODS = {
    0,
    5760, 5424, 5120, 4832, 4560, 4304, 4064, 3840, 3616, 3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1808, 1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 904, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 452, 428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127,
    0, 0, 0, 0, 0, 0, 0, 4028, 3806, 3584, 3394, 3204, 3013, 2855, 2696, 2538, 2395, 2268, 2141, 2014, 1903, 1792, 1697, 1602, 1507, 1428, 1348, 1269, 1198, 1134, 1071, 1007, 952, 896, 849, 801, 754, 714, 674, 635, 599, 567, 536, 504, 476, 448, 425, 401, 377, 357, 337, 310, 300, 284, 268, 252, 238, 224, 213, 201, 189, 179, 169, 159, 150, 142, 134,
    0, 0, 0, 0, 0, 0, 0, 3993, 3773, 3552, 3364, 3175, 2987, 2830, 2672, 2515, 2374, 2248, 2122, 1997, 1887, 1776, 1682, 1588, 1494, 1415, 1336, 1258, 1187, 1124, 1061, 999, 944, 888, 841, 794, 747, 708, 668, 629, 594, 562, 531, 500, 472, 444, 421, 397, 374, 354, 334, 315, 297, 281, 266, 250, 236, 222, 211, 199, 187, 177, 167, 158, 149, 141, 133,
    0, 0, 0, 0, 0, 0, 0, 3957, 3739, 3521, 3334, 3147, 2960, 2804, 2648, 2493, 2353, 2228, 2103, 1979, 1870, 1761, 1667, 1574, 1480, 1402, 1324, 1247, 1177, 1114, 1052, 990, 935, 881, 834, 787, 740, 701, 662, 624, 589, 557, 526, 495, 468, 441, 417, 394, 370, 351, 331, 312, 295, 279, 263, 248, 234, 221, 209, 197, 185, 176, 166, 156, 148, 140, 132,
    0, 0, 0, 0, 0, 0, 0, 3921, 3705, 3489, 3304, 3119, 2933, 2779, 2625, 2470, 2331, 2208, 2084, 1961, 1853, 1745, 1652, 1560, 1467, 1390, 1313, 1235, 1166, 1104, 1042, 981, 927, 873, 826, 780, 734, 695, 657, 618, 583, 552, 521, 491, 464, 437, 413, 390, 367, 348, 329, 309, 292, 276, 261, 246, 232, 219, 207, 195, 184, 174, 165, 155, 146, 138, 131,
    0, 0, 0, 0, 0, 0, 0, 3886, 3671, 3457, 3274, 3090, 2907, 2754, 2601, 2448, 2310, 2188, 2065, 1943, 1836, 1729, 1637, 1545, 1454, 1377, 1301, 1224, 1155, 1094, 1033, 972, 918, 865, 819, 773, 727, 689, 651, 612, 578, 547, 517, 486, 459, 433, 410, 387, 364, 345, 326, 306, 289, 274, 259, 243, 230, 217, 205, 194, 182, 173, 163, 153, 145, 137, 130,
    0, 0, 0, 0, 0, 0, 0, 3851, 3638, 3426, 3244, 3062, 2880, 2729, 2577, 2426, 2289, 2168, 2047, 1926, 1819, 1713, 1622, 1531, 1440, 1365, 1289, 1213, 1145, 1084, 1024, 963, 910, 857, 811, 766, 720, 683, 645, 607, 573, 542, 512, 482, 455, 429, 406, 383, 360, 342, 323, 304, 287, 271, 256, 241, 228, 215, 203, 192, 180, 171, 162, 152, 144, 136, 128,
    6848, 6464, 6096,
    5760, 5424, 5120, 4832, 4560, 4304, 4064, 3840, 3616, 3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1808, 1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 904, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 452, 428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127};
// clang-format on
static_assert(PERIODS[67] == 127 && PERIODS[75] == 4028 && PERIODS[469] == 128 && PERIODS[470] == 6848 &&
                  PERIODS[539] == 127,
              "every block of the period table holds its 67 entries");

constexpr std::string_view SIGNATURE = " SID-MON BY QUMBAKOSH  (c) 1988 ";
// trackplay: the player programs of real modules carry their author's name at this place; both texts
// mark the data.
constexpr std::string_view SIGNATURE_AUTHOR = " SID-MON BY R.v.VLIET  (c) 1988 ";

// Waveform n takes the 32 values from 32 * n in mixer memory; number 0 is silence.
constexpr int WAVE_SIZE = 32;
constexpr int NOTE_HOLD = 255;  // a row note that only sets the event's duration

const AmigaStep NO_STEP{};
const SMRow NO_ROW{};

}  // namespace

// Where the song data sit: the base B and the eleven offsets stored before it, relative to B.
struct S1Player::Layout {
  long long base = 0;
  std::array<long long, 11> words{};  // words[i] is the value at B - 44 + 4 * i

  // The argument is the distance before B, in steps of 4: 44 gives words[0] and 8 gives words[9].
  long long at(int back) const { return words[static_cast<size_t>((44 - back) / 4)]; }
  long long tracks() const { return at(44); }
  long long instruments() const { return at(28); }
  long long waveforms() const { return at(24); }
  long long songInfo() const { return at(20); }
  long long waveLists() const { return at(16); }
  long long rows() const { return at(12); }
  long long patternPointers() const { return at(8); }
  // A value of 1 is not an offset; it marks a player program that carries its own samples.
  long long sampleData() const { return at(4); }

  // Moves to B + offset and returns the size of the section that runs to B + end (0 if it runs back).
  // A section that the data do not hold ends the load with end of data, before anything is sized by it.
  int section(ByteStream& stream, long long offset, long long end) const {
    const long long size = std::max(0LL, end - offset);
    seek(stream, offset);
    if (size > stream.bytesAvailable()) throw EndOfDataError();
    return static_cast<int>(size);
  }
  void seek(ByteStream& stream, long long offset) const {
    const long long pos = base + offset;
    if (pos < 0 || pos > stream.length()) throw EndOfDataError();
    stream.position(static_cast<int>(pos));
  }
};

S1Player::S1Player(std::shared_ptr<Amiga> mixer) : AmigaPlayer(std::move(mixer)) {
  for (size_t i = 0; i + 1 < voices.size(); ++i) voices[i].next = &voices[i + 1];
}

// Searches word by word for the instructions that load the data address, then checks the signature
// text. The first match decides: if its address or text does not fit, the search ends with false.
bool S1Player::findData(ByteStream& stream, Layout& layout) {
  stream.position(0);
  while (stream.length() - stream.position() > 8) {
    // lea data(pc),a0 / adda.l -44(a0),a0: the player addresses the data relative to its own code.
    if (stream.readUnsignedShort() != 0x41FA) continue;
    // The displacement counts from its own position, as in 68000 PC-relative addressing: found at
    // 1000 with a value of 5222, it gives a base of 6222.
    const int at = stream.position();
    const int d = stream.readUnsignedShort();
    if (stream.readUnsignedShort() != 0xD1E8) continue;
    if (stream.readUnsignedShort() != 0xFFD4) continue;
    layout.base = at + d;
    variant = d == 0x0FEC ? SIDMON_0FFA : d == 0x1466 ? SIDMON_1444 : d;
    if (layout.base < 44 || layout.base + static_cast<long long>(SIGNATURE.size()) > stream.length())
      return false;
    stream.position(static_cast<int>(layout.base));
    const std::string text = stream.readString(static_cast<int>(SIGNATURE.size()));
    if (text != SIGNATURE && text != SIGNATURE_AUTHOR) return false;
    stream.position(static_cast<int>(layout.base - 44));
    for (long long& word : layout.words) word = stream.readUnsignedInt();
    return true;
  }
  return false;
}

// Reads the tables in the order they depend on each other: readTracks needs the pattern list,
// readWaveLists and readSongInfo need the waveform count, and samples are stored behind the
// waveforms in mixer memory.
void S1Player::loader(ByteStream& stream) {
  Layout layout;
  if (!findData(stream, layout)) return;
  // Each voice's track start becomes an index of six-byte entries: a start 600 bytes after that of
  // voice 0 gives 100.
  for (int v = 1; v < 4; ++v)
    tracksPtr[static_cast<size_t>(v)] = static_cast<int>((layout.at(44 - 4 * v) - layout.tracks()) / 6);
  readPatternPointers(stream, layout);
  readTracks(stream, layout);
  readWaveforms(stream, layout);
  readWaveLists(stream, layout);
  readSongInfo(stream, layout);

  const int count = static_cast<int>(std::clamp((layout.waveforms() - layout.instruments()) >> 5, 0LL, 63LL));
  long long headers = 0, bytes = 0;
  int highest = 0;
  if (layout.sampleData() == 1) {
    if (!readEmbeddedSamples(stream, count)) return;
  } else {
    samples.assign(static_cast<size_t>(count) + 1, S1Sample{});
    layout.seek(stream, layout.sampleData());
    const long long size = stream.readUnsignedInt();
    headers = stream.position();
    bytes = headers + size;
    // Waveform numbers from 16 up name sample headers, so three headers of 32 bytes allow numbers
    // up to 18. The cap keeps a huge size within int.
    highest = static_cast<int>(std::min(size >> 5, 1LL << 26)) + 15;
  }
  for (int i = 1; i <= count; ++i) {
    layout.seek(stream, layout.instruments() + 32LL * (i - 1));
    readInstrument(stream, samples[static_cast<size_t>(i)], headers, bytes, highest);
  }
  readPatterns(stream, layout, count);

  if (variant == SIDMON_1170) mix1Speed = mix2Speed = 0;
  const bool late = variant == SIDMON_1170 || variant == SIDMON_11C6 || variant == SIDMON_1444;
  doReset = doFilter = late ? 0 : 1;

  // The silent waveform and the song's own waveforms are enough here, since the mixers and the
  // sign toggle do not write beyond them.
  pristineWaves.assign(amiga->memory.begin(), amiga->memory.begin() + WAVE_SIZE * (waveforms + 1));
  pristineSamples = samples;
  // Set last, so a load that stops early leaves it as it was.
  version = 1;
}

// Turns byte pointers into row numbers, five bytes a row: 80 becomes row 16. Pattern 0 is fixed at
// row 0, so reading starts with the second pointer, and a pointer to row 0 ends the list.
void S1Player::readPatternPointers(ByteStream& stream, const Layout& layout) {
  const long long first = layout.patternPointers();
  long long end = layout.sampleData();
  if (end < first) end = stream.length() - layout.base;
  const long long count = (end - first) >> 2;
  patternsPtr.assign(1, 0);
  layout.seek(stream, first + 4);
  for (long long i = 1; i < count; ++i) {
    const int row = static_cast<int>(stream.readUnsignedInt() / 5);
    if (row == 0) break;
    patternsPtr.push_back(row);
  }
}

void S1Player::readTracks(ByteStream& stream, const Layout& layout) {
  const int count = layout.section(stream, layout.tracks(), layout.instruments()) / 6;
  tracks.assign(static_cast<size_t>(count), AmigaStep{});
  const auto patternCount = static_cast<uint32_t>(patternsPtr.size());
  for (AmigaStep& step : tracks) {
    const uint32_t pattern = stream.readUnsignedInt();
    stream.readUnsignedByte();
    const int transpose = stream.readByte();
    // Compared while unsigned, so a huge number cannot turn negative. Bad numbers become pattern
    // 0, which lets patternStart index without a test.
    step.pattern = pattern < patternCount ? static_cast<int>(pattern) : 0;
    step.transpose = transpose < -99 || transpose > 99 ? 0 : transpose;
  }
}

void S1Player::readWaveforms(ByteStream& stream, const Layout& layout) {
  const int size = layout.section(stream, layout.waveforms(), layout.songInfo());
  // Replaces the whole mixer memory with 32 zeros, so this must run before any sample is stored.
  // The zeros are waveform 0, to which out-of-range numbers elsewhere fall back.
  amiga->memory.assign(WAVE_SIZE, 0);
  amiga->store(stream, size);
  waveforms = size >> 5;
}

// Lists have 16 entries, pairs of a waveform number and its time. The file's lists begin with
// number 1 and overwrite the defaults as far as they reach, so list 0 is the one made here.
void S1Player::readWaveLists(ByteStream& stream, const Layout& layout) {
  const int size = layout.section(stream, layout.waveLists(), layout.rows());
  const int defaults = (waveforms + 2) * 16;
  waveLists.assign(static_cast<size_t>(std::max(size + 16, defaults)), 0);
  // Without a list of its own, list k plays waveform k for 255 ticks and ends.
  for (int k = 0; 16 * k < defaults; ++k) {
    const auto at = static_cast<size_t>(16 * k);
    waveLists[at] = k;
    waveLists[at + 1] = 255;
    waveLists[at + 2] = 255;
    // 255 jumps to the position that follows it, and 16 lies behind the list, where waveList
    // stops.
    waveLists[at + 3] = 16;
  }
  for (int i = 0; i < size; ++i) waveLists[static_cast<size_t>(16 + i)] = stream.readUnsignedByte();
}

void S1Player::readSongInfo(ByteStream& stream, const Layout& layout) {
  layout.seek(stream, layout.songInfo());
  std::array<uint32_t, 11> info{};
  for (uint32_t& value : info) value = stream.readUnsignedInt();
  const auto wave = [this](uint32_t n) {
    return n > static_cast<uint32_t>(waveforms) ? 0 : static_cast<int>(n);
  };
  mix1Source1 = wave(info[0]);
  mix2Source1 = wave(info[1]);
  mix1Source2 = wave(info[2]);
  mix2Source2 = wave(info[3]);
  mix1Dest = wave(info[4]);
  mix2Dest = wave(info[5]);
  patternDef = static_cast<int>(info[6]);
  trackLen = static_cast<int>(info[7]);
  speedDef = info[8] ? static_cast<int>(info[8]) : 4;
  // A destination out of range has become 0, and mixing into it would spoil the silent waveform,
  // so that mixer is switched off.
  mix1Speed = info[4] > static_cast<uint32_t>(waveforms) ? 0 : static_cast<int>(info[9]);
  mix2Speed = info[5] > static_cast<uint32_t>(waveforms) ? 0 : static_cast<int>(info[10]);
}

bool S1Player::readEmbeddedSamples(ByteStream& stream, int count) {
  // lea samples(pc),a6: where the player program keeps its three samples.
  int at = 0;
  for (const int offset : {1820, 1788}) {
    stream.position(offset);
    if (stream.readUnsignedShort() == 0x4DFA) {
      at = offset + 2;
      break;
    }
  }
  if (!at) return false;
  stream.position(at);
  int cursor = at + stream.readUnsignedShort();
  samples.assign(static_cast<size_t>(count) + 4, S1Sample{});
  for (size_t i = 0; i < EMBEDDED.size(); ++i) {
    S1Sample& s = samples[static_cast<size_t>(count) + 1 + i];
    s.waveform = 16 + static_cast<int>(i);
    s.length = EMBEDDED[i];
    s.pointer = amiga->store(stream, s.length, cursor);
    s.repeat = 4;
    // A fixed volume makes output ignore the envelope.
    s.volume = 64;
    // SidMon 1 quirk: each sample is taken twice its length after the previous one.
    cursor += 2 * s.length;
  }
  return true;
}

void S1Player::readInstrument(ByteStream& stream, S1Sample& s, long long headers, long long bytes,
                              int highest) {
  const long long waveform = stream.readUnsignedInt();
  for (int& offset : s.arpeggio) offset = stream.readUnsignedByte();
  s.attackSpeed = stream.readUnsignedByte();
  s.attackMax = stream.readUnsignedByte();
  s.decaySpeed = stream.readUnsignedByte();
  s.decayMin = stream.readUnsignedByte();
  s.sustain = stream.readUnsignedByte();
  stream.readUnsignedByte();
  s.releaseSpeed = stream.readUnsignedByte();
  s.releaseMin = stream.readUnsignedByte();
  s.phaseShift = stream.readUnsignedByte();
  s.phaseSpeed = stream.readUnsignedByte();
  const int finetune = stream.readUnsignedByte();
  s.pitchFall = stream.readByte();

  if (variant == SIDMON_1444) {
    s.pitchFall = finetune;
    s.finetune = 0;
  } else {
    // The finetune becomes an offset into the period table, one block of 67 entries for each step:
    // 2 gives 134.
    s.finetune = (finetune > 15 ? 0 : finetune) * 67;
  }
  if (s.phaseShift > waveforms) s.phaseShift = s.phaseSpeed = 0;

  if (waveform <= 15) {
    s.waveform = waveform > waveforms ? 0 : static_cast<int>(waveform);
  } else if (highest > 15 && waveform > highest) {
    s.waveform = 0;
  } else {
    const long long header = headers + 32 * (waveform - 16);
    // The position is tested first, because readSampleHeader moves the stream to it. If the header
    // is unusable, the whole instrument goes back to its defaults, envelope included.
    if (header >= stream.length() || !readSampleHeader(stream, s, header, bytes)) {
      s = S1Sample{};
      return;
    }
    s.waveform = static_cast<int>(waveform);
  }
}

// Reads start, loop and end as offsets into the sample data. With 1000, 1400 and 2000 the loop
// starts 400 bytes into the sample, the repeat is 600 and the length 1000.
bool S1Player::readSampleHeader(ByteStream& stream, S1Sample& s, long long header, long long bytes) {
  stream.position(static_cast<int>(header));
  const long long start = stream.readUnsignedInt();
  long long loop = stream.readUnsignedInt();
  const long long end = stream.readUnsignedInt();
  s.name = stream.readString(20);
  long long repeat;
  if (loop == 0 || loop == 99999 || loop == 199999 || loop >= end) {
    loop = 0;
    repeat = variant == SIDMON_0FFA ? 2 : 4;
  } else {
    repeat = end - loop;
    loop -= start;
  }
  const long long length = std::max(end - start, loop + repeat);
  const long long from = bytes + start;
  // trackplay: a sample must begin inside the data and be no longer than the data; what the file
  // lacks of its end is silence.
  if (from < 0 || from > stream.length() || length < 0 || length > stream.length()) return false;
  s.loop = static_cast<int>(loop);
  s.repeat = static_cast<int>(repeat);
  s.length = static_cast<int>(length);
  s.pointer = amiga->store(stream, s.length, static_cast<int>(from));
  // Pointer 0 is the silent waveform, so a sample without a loop plays once and then repeats
  // silence.
  s.loopPtr = s.repeat < 6 || s.loop == 0 ? 0 : s.pointer + s.loop;
  return true;
}

// Reads five-byte rows and forces every instrument number into the range of samples, because the
// play methods use it as an index without a test.
void S1Player::readPatterns(ByteStream& stream, const Layout& layout, int instruments) {
  const int count = layout.section(stream, layout.rows(), layout.patternPointers()) / 5;
  patterns.assign(static_cast<size_t>(count), SMRow{});
  const int slots = static_cast<int>(samples.size());
  for (SMRow& row : patterns) {
    row.note = stream.readUnsignedByte();
    row.sample = stream.readUnsignedByte();
    row.effect = stream.readUnsignedByte();
    row.param = stream.readUnsignedByte();
    row.speed = stream.readUnsignedByte();
    if (variant == SIDMON_1444) {
      // This player reads notes and bends from the last part of the period table.
      if (row.note > 0 && row.note < 255) row.note += 469;
      if (row.effect > 0 && row.effect < 255) row.effect += 469;
      if (row.sample > 59) row.sample = instruments + row.sample - 60;
    } else if (row.sample > instruments) {
      row.sample = 0;
    }
    if (row.sample >= slots) row.sample = 0;
  }
}

void S1Player::initialize() {
  // Mixers, the sign toggle and effect 0 rewrite waveforms and instruments as the song plays; every
  // playback starts from what was loaded.
  std::copy(pristineWaves.begin(), pristineWaves.end(), amiga->memory.begin());
  samples = pristineSamples;

  AmigaPlayer::initialize();
  // Starting at the full count means that the first tick reads no row. Its advanceTick wraps tick
  // to 0 and lifts patternPos from -1 to 0, and the second tick reads the first row.
  speed = tick = speedDef;
  trackPos = 1;
  trackEnd = patternEnd = 0;
  patternPos = -1;
  patternLen = patternDef;
  mix1Ctr = mix2Ctr = mix1Pos = mix2Pos = 0;
  for (S1Voice& voice : voices) {
    voice.initialize();
    voice.channel = &amiga->channels[static_cast<size_t>(voice.index)];
    voice.step = tracksPtr[static_cast<size_t>(voice.index)];
    voice.row = patternStart(voice.step);
    voice.sample = patternRow(voice.row).sample;
    AmigaChannel& chan = *voice.channel;
    chan.length = WAVE_SIZE;
    chan.period(voice.period);
    chan.enabled(1);
  }
}

const AmigaStep& S1Player::trackStep(int index) const {
  // trackplay: track lists that run past the table (a song length of 0 or 1) read empty steps.
  return index >= 0 && index < static_cast<int>(tracks.size()) ? tracks[static_cast<size_t>(index)] : NO_STEP;
}

const SMRow& S1Player::patternRow(int index) const {
  return index >= 0 && index < static_cast<int>(patterns.size()) ? patterns[static_cast<size_t>(index)]
                                                                 : NO_ROW;
}

int S1Player::patternStart(int step) const {
  return patternsPtr[static_cast<size_t>(trackStep(step).pattern)];
}

int S1Player::period(int index) const {
  // Lookups beyond the table (high finetunes and notes) read 0, which keeps the channel's period.
  return index >= 0 && index < static_cast<int>(PERIODS.size()) ? PERIODS[static_cast<size_t>(index)] : 0;
}

int S1Player::waveEntry(int index) const {
  return index >= 0 && index < static_cast<int>(waveLists.size()) ? waveLists[static_cast<size_t>(index)] : 0;
}

// The aud fields are scratch values of the voice in hand and are cleared for each one.
// voice.period is worked out anew from the note, and the pitch effects then add to it in turn.
void S1Player::process() {
  for (S1Voice* voice = &voices[0]; voice; voice = voice->next) {
    // -1 means that the pointer stays as it is; 0 would not do, as it is the address of waveform
    // 0.
    audPtr = -1;
    audLen = audPer = audVol = 0;
    if (tick == 0) readRow(*voice);
    S1Sample& s = samples[static_cast<size_t>(voice->sample)];
    envelope(*voice, s);
    // Runs on over the 16 arpeggio entries from note to note, as startNote does not reset it.
    voice->arpeggioCtr = (voice->arpeggioCtr + 1) & 15;
    voice->period = audPer =
        period(s.finetune + s.arpeggio[static_cast<size_t>(voice->arpeggioCtr)] + voice->note);
    noteBend(*voice, s);
    phase(*voice, s);
    pitchFall(*voice, s);
    if (voice->waitCtr == 0) waveList(*voice);
    output(*voice, s);
  }
  advanceTick();
  // Mixing waits until the voices are done, so that phase reads the same waveforms for all of them
  // within a tick.
  mixWaveforms(mix1Ctr, mix1Pos, mix1Speed, mix1Dest, mix1Source1, mix1Source2);
  mixWaveforms(mix2Ctr, mix2Pos, mix2Speed, mix2Dest, mix2Source1, mix2Source2);
  if (doFilter) toggleFilter();
  giveLoops();
}

// Moves to the next pattern if one has ended, then acts on a row unless the last event still
// lasts. Rows are stored packed: with a speed of 3 an event covers four row times but uses one
// entry, because voice.row moves only when a row is read.
void S1Player::readRow(S1Voice& voice) {
  if (patternEnd) {
    voice.step = trackEnd ? tracksPtr[static_cast<size_t>(voice.index)] : voice.step + 1;
    voice.row = patternStart(voice.step);
    if (doReset) voice.noteTimer = 0;
  }
  if (voice.noteTimer > 0) {
    --voice.noteTimer;
    return;
  }
  const SMRow& row = patternRow(voice.row);
  if (row.sample == 0) {
    if (row.note) {
      voice.noteTimer = row.speed;
      if (voice.waitCtr) restartSample(voice, samples[static_cast<size_t>(voice.sample)]);
    }
  } else {
    startInstrument(voice, row);
  }
  if (row.note) {
    voice.noteTimer = row.speed;
    if (row.note != NOTE_HOLD) startNote(voice, row);
  }
  ++voice.row;
}

void S1Player::restartSample(S1Voice& voice, const S1Sample& s) {
  audPtr = s.pointer;
  audLen = s.length;
  voice.samplePtr = s.loopPtr;
  voice.sampleLen = s.repeat;
  voice.waitCtr = 1;
  voice.channel->enabled(0);
}

// Selects a new instrument. One with a sample plays it from the start; one with a wave list begins
// at its first pair and has waitCtr at 0, so that waveList can run.
void S1Player::startInstrument(S1Voice& voice, const SMRow& row) {
  const S1Sample& s = samples[static_cast<size_t>(row.sample)];
  if (voice.waitCtr) {
    voice.channel->enabled(0);
    voice.waitCtr = 0;
  }
  if (s.waveform > 15) {
    audPtr = s.pointer;
    audLen = s.length;
    voice.samplePtr = s.loopPtr;
    voice.sampleLen = s.repeat;
    voice.waitCtr = 1;
  } else {
    voice.wavePos = 0;
    voice.waveList = s.waveform;
    audPtr = WAVE_SIZE * waveEntry(16 * voice.waveList);
    audLen = WAVE_SIZE;
    voice.waveTimer = waveEntry(16 * voice.waveList + 1);
  }
  voice.noteTimer = row.speed;
  voice.sample = row.sample;
  voice.envelopeCtr = voice.pitchCtr = voice.pitchFallCtr = 0;
}

// Sets the note with the track's transpose, restarts envelope and pitch effects, and acts on the
// row's effect. It works on voice.sample, so startInstrument must have run first if the row names
// an instrument.
void S1Player::startNote(S1Voice& voice, const SMRow& row) {
  S1Sample& s = samples[static_cast<size_t>(voice.sample)];
  const AmigaStep& step = trackStep(voice.step);
  voice.note = row.note + step.transpose;
  voice.period = audPer = period(1 + s.finetune + voice.note);
  voice.phaseSpeed = s.phaseSpeed;
  voice.bendSpeed = voice.volume = 0;
  voice.envelopeCtr = voice.pitchCtr = voice.pitchFallCtr = 0;
  switch (row.effect) {
    case FX_ATTACK:
      if (!row.param) break;
      // SidMon 1 quirk: the instrument itself is changed, for every later note that uses it.
      s.attackSpeed = s.attackMax = row.param;
      voice.waveTimer = 0;
      break;
    case FX_SPEED:
      speed = row.param;
      voice.waveTimer = 0;
      break;
    case FX_PATTERN_LENGTH:
      patternLen = row.param;
      voice.waveTimer = 0;
      break;
    default:
      // Any other effect value is the note to bend to, transposed like the note itself; a param of
      // 0 means no bend.
      voice.bendTo = row.effect + step.transpose;
      voice.bendSpeed = row.param;
      break;
  }
}

// Moves the volume one step through its stages. With an attack speed of 50 and a maximum of 120 it
// goes 50, 100, 120 and then starts to decay.
void S1Player::envelope(S1Voice& voice, const S1Sample& s) {
  audVol = voice.volume;
  switch (voice.envelopeCtr) {
    case ENVELOPE_ATTACK:
      audVol += s.attackSpeed;
      if (audVol > s.attackMax) {
        audVol = s.attackMax;
        voice.envelopeCtr = ENVELOPE_DECAY;
      }
      break;
    case ENVELOPE_DECAY:
      audVol -= s.decaySpeed;
      if (audVol <= s.decayMin) {
        audVol = s.decayMin;
        voice.envelopeCtr = ENVELOPE_SUSTAIN;
        voice.sustainCtr = s.sustain;
      }
      break;
    case ENVELOPE_SUSTAIN:
      // SidMon 1 quirk: a sustain of 0 counts down through -255 and so lasts 256 ticks.
      --voice.sustainCtr;
      if (voice.sustainCtr == 0 || voice.sustainCtr == -256) voice.envelopeCtr = ENVELOPE_RELEASE;
      break;
    case ENVELOPE_RELEASE:
      audVol -= s.releaseSpeed;
      if (audVol <= s.releaseMin) {
        audVol = s.releaseMin;
        voice.envelopeCtr = ENVELOPE_DONE;
      }
      break;
    default:
      break;
  }
  voice.volume = audVol;
}

// Slides the period towards the target note. pitchCtr holds the whole distance so far, since the
// period starts from the old note in each tick: a speed of 10 gives -10, -20, -30.
void S1Player::noteBend(S1Voice& voice, const S1Sample& s) {
  if (!voice.bendSpeed) return;
  const int target = period(s.finetune + voice.bendTo);
  int d = -voice.bendSpeed;
  // SidMon 1 quirk: parameters above 128 wrap round to a bend downwards (127 for 129).
  if (d < -128) d &= 255;
  voice.pitchCtr += d;
  voice.period += voice.pitchCtr;
  // The target becomes the voice's note, so that later ticks start from it.
  if ((d < 0 && voice.period <= target) || (d > 0 && voice.period >= target)) {
    voice.note = voice.bendTo;
    voice.period = target;
    voice.bendSpeed = voice.pitchCtr = 0;
  }
}

// Adds a quarter of one value of waveform phaseShift to the period, -32 to 31 for byte values, one
// position further each tick. phaseSpeed is a delay that startNote loads; the effect begins when
// it has run down.
void S1Player::phase(S1Voice& voice, const S1Sample& s) {
  if (!s.phaseShift) return;
  if (voice.phaseSpeed > 0) {
    --voice.phaseSpeed;
    return;
  }
  voice.phaseTimer = (voice.phaseTimer + 1) & 31;
  // The loader keeps phaseShift within the waveforms.
  voice.period += amiga->memory[static_cast<size_t>(WAVE_SIZE * s.phaseShift + voice.phaseTimer)] >> 2;
}

// Adds up over the ticks and wraps: a fall of 100 gives -100, -200 and then -300 + 256 = -44. A
// positive value shortens the period, so the tone rises.
void S1Player::pitchFall(S1Voice& voice, const S1Sample& s) {
  voice.pitchFallCtr -= s.pitchFall;
  if (voice.pitchFallCtr < -256) voice.pitchFallCtr += 256;
  voice.period += voice.pitchFallCtr;
}

// Steps through the pairs of a list. A time of n keeps a waveform for n + 1 ticks, one to set it
// and n to count down.
void S1Player::waveList(S1Voice& voice) {
  if (voice.waveTimer > 0) {
    --voice.waveTimer;
    return;
  }
  if (voice.wavePos >= 16) return;
  const int k = 16 * voice.waveList + voice.wavePos;
  const int entry = waveEntry(k);
  if (entry == 255) {
    // Clearing the lowest bit keeps the position on the first half of a pair. The target is read
    // in the next tick.
    voice.wavePos = waveEntry(k + 1) & 254;
    return;
  }
  audPtr = WAVE_SIZE * entry;
  voice.waveTimer = waveEntry(k + 1);
  voice.wavePos += 2;
}

void S1Player::output(const S1Voice& voice, const S1Sample& s) {
  AmigaChannel& chan = *voice.channel;
  if (audPtr > -1) chan.pointer = audPtr;
  // audPer is 0 when the table gave no period; the channel then keeps its old one, even if effects
  // changed voice.period.
  if (audPer) chan.period(voice.period);
  if (audLen) chan.length = audLen;
  // The envelope runs on a scale four times that of the channel: 255 becomes 63.
  chan.volume(s.volume ? s.volume : audVol >> 2);
  chan.enabled(1);
}

// Counts ticks, rows, patterns and the song. The end flags hold for the one tick that follows,
// when readRow acts on them.
void S1Player::advanceTick() {
  trackEnd = patternEnd = 0;
  // tick counts from 0 up to and including speed, so a row lasts speed + 1 ticks: 5 for a speed of
  // 4.
  if (++tick <= speed) return;
  tick = 0;
  if (++patternPos != patternLen) return;
  patternPos = 0;
  patternEnd = 1;
  // trackPos starts at 1, so a trackLen of 10 covers 9 patterns before the song is reported
  // complete.
  if (++trackPos != trackLen) return;
  trackPos = 1;
  trackEnd = 1;
  amiga->complete(1);
}

// Every `every` ticks the destination becomes the mean of source 1 and source 2 turned by one more
// position; the loader keeps all three within the waveforms.
void S1Player::mixWaveforms(int& counter, int& position, int every, int dest, int source1, int source2) {
  if (!every) return;
  // The counter starts at 0 and is reduced below in the same call: with every at 3, calls 1, 4 and
  // 7 mix.
  if (counter == 0) {
    counter = every;
    position = (position + 1) & 31;
    auto& memory = amiga->memory;
    for (int i = 31; i >= 0; --i) {
      const int a = memory[static_cast<size_t>(WAVE_SIZE * source1 + i)];
      // In the first pass position is 1, so value 31 pairs with value (31 + 2) & 31 = 1 of source
      // 2. If dest is also source 2, values written earlier in this downward loop are read again,
      // so its direction matters.
      const int b = memory[static_cast<size_t>(WAVE_SIZE * source2 + ((i + position + 1) & 31))];
      memory[static_cast<size_t>(WAVE_SIZE * dest + i)] = (a + b) >> 1;
    }
  }
  --counter;
}

// Flips the sign of one value in waveform 1, at the position that the first mixer has reached.
void S1Player::toggleFilter() {
  // trackplay: a module without a waveform 1 has nothing to toggle.
  if (waveforms < 1) return;
  int& value = amiga->memory[static_cast<size_t>(WAVE_SIZE + mix1Pos)];
  value = -value;
}

// Hands over a sample's loop one tick after its start. The counter goes from 1 to 2 in the
// starting tick and to 3 in the next, where it stays while the sample is in use. Changing the
// pointer at once would replace the start before the channel had taken it up.
void S1Player::giveLoops() {
  for (S1Voice* voice = &voices[0]; voice; voice = voice->next) {
    if (voice->waitCtr == 1) {
      voice->waitCtr = 2;
    } else if (voice->waitCtr == 2) {
      voice->waitCtr = 3;
      voice->channel->pointer = voice->samplePtr;
      voice->channel->length = voice->sampleLen;
    }
  }
}

}  // namespace trackplay
