/*
 * Loads Future Composer modules and plays them tick by tick on an Amiga mixer. The loader copies
 * the sequence list, patterns, frequency programs and volume programs into their own streams and
 * fills the sample slots that programs refer to by number. On each tick process counts down to the
 * next pattern row and then runs the frequency program, volume program, pitch effects and channel
 * output for the voices in turn. The voices share the one cursor in seqs, so their order decides
 * which bytes they read. initialize takes the first sequence entry, so it must follow a load.
 */
#include "trackplay/futurecomposer/FCPlayer.h"

#include <algorithm>
#include <cstdint>

namespace trackplay {

namespace {

// Frequency program commands.
constexpr int FRQ_LOOP = 0xE0;
constexpr int FRQ_END = 0xE1;
constexpr int FRQ_WAVE_RESTART = 0xE2;
constexpr int FRQ_VIBRATO = 0xE3;
constexpr int FRQ_WAVE = 0xE4;
constexpr int FRQ_GOTO = 0xE7;
// A sustain of n holds for n ticks, the tick that reads it included; 0 reads on at once.
constexpr int FRQ_SUSTAIN = 0xE8;
constexpr int FRQ_PACK_RESTART = 0xE9;
constexpr int FRQ_PITCH_BEND = 0xEA;

// Envelope program commands.
constexpr int VOL_LOOP = 0xE0;
constexpr int VOL_END = 0xE1;
// A sustain of n holds for the n ticks after the one that reads it, unlike the sustain of the
// frequency program.
constexpr int VOL_SUSTAIN = 0xE8;
constexpr int VOL_BEND = 0xEA;

constexpr int SEQUENCE_SIZE = 64;
// A pattern is 32 rows of two bytes, a note and an info byte.
constexpr int PATTERN_SIZE = 64;
constexpr int FIRST_PACK_SLOT = 100;
constexpr int MIN_PERIOD = 113;
constexpr int MAX_PERIOD = 3424;

// trackplay: a program made only of jumps, zero sustains and sequence changes would never finish its
// tick; after a whole sequence's worth of such steps the voice gives up for this tick.
constexpr int PROGRAM_STEPS = SEQUENCE_SIZE;

// Envelope speed 1, frequency sequence 0, no vibrato, envelope 0, 0, end.
constexpr uint8_t DEFAULT_BLOCK[8] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE1};

bool has(const ByteStream& s, int offset) { return offset >= 0 && offset < s.length(); }

// Song data are read byte by byte; anything beyond them reads as 0.
int byteAt(const ByteStream& s, int offset) {
  return has(s, offset) ? s.data[static_cast<size_t>(offset)] : 0;
}

// Reads a byte as two's complement: 0x7F stays 127 and 0xFE becomes -2.
int signedByte(int value) { return static_cast<int8_t>(value); }

// A section of the file named by the header, or end of data when the file does not hold all of it.
ByteStream section(const ByteStream& file, uint32_t offset, uint32_t size) {
  // The sum is taken in 64 bits, since offset and size both come from the file and could wrap
  // round in 32 bits and pass the test.
  if (uint64_t(offset) + size > uint64_t(file.length())) throw EndOfDataError();
  const auto begin = file.data.begin() + offset;
  return ByteStream(std::vector<uint8_t>(begin, begin + size));
}

// Puts the eight default bytes in front, which is why sequence n starts at 8 + 64 * n and why
// offset 0 is a usable fallback.
ByteStream withDefaultBlock(std::vector<uint8_t> bytes) {
  bytes.insert(bytes.begin(), std::begin(DEFAULT_BLOCK), std::end(DEFAULT_BLOCK));
  return ByteStream(std::move(bytes));
}

uint32_t wordAt(ByteStream& stream, int offset) {
  stream.position(offset);
  return stream.readUnsignedInt();
}

}  // namespace

// clang-format off
const std::array<int, 132> FCPlayer::PERIODS = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960,  906,
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480,  453,
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,  226,
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120,  113,
    113,  113,  113,  113,  113,  113,  113,  113,  113,  113,  113,  113,
    3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1812,
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960,  906,
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480,  453,
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,  226,
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120,  113,
    113,  113,  113,  113,  113,  113,  113,  113,  113,  113,  113,  113};
// clang-format on

// The 47 waveforms that version 1.0 to 1.3 players carry for slots 10 to 56: their lengths, then
// their values back to back.
// clang-format off
const std::array<int, 1391> FCPlayer::WAVES = {
    // Lengths in words of the waveforms of slots 10 to 56.
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 8, 8, 8, 8, 8, 8, 8, 8, 16, 8, 16, 16, 8, 8, 24,
    // slot 10
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    63, 55, 47, 39, 31, 23, 15, 7, -1, 7, 15, 23, 31, 39, 47, 55,
    // slot 11
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, 55, 47, 39, 31, 23, 15, 7, -1, 7, 15, 23, 31, 39, 47, 55,
    // slot 12
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, 47, 39, 31, 23, 15, 7, -1, 7, 15, 23, 31, 39, 47, 55,
    // slot 13
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, 39, 31, 23, 15, 7, -1, 7, 15, 23, 31, 39, 47, 55,
    // slot 14
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, -88, 31, 23, 15, 7, -1, 7, 15, 23, 31, 39, 47, 55,
    // slot 15
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, -88, -96, 23, 15, 7, -1, 7, 15, 23, 31, 39, 47, 55,
    // slot 16
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, -88, -96, -104, 15, 7, -1, 7, 15, 23, 31, 39, 47, 55,
    // slot 17
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, -88, -96, -104, -112, 7, -1, 7, 15, 23, 31, 39, 47, 55,
    // slot 18
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, -88, -96, -104, -112, -120, -1, 7, 15, 23, 31, 39, 47, 55,
    // slot 19
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, -88, -96, -104, -112, -120, -128, 7, 15, 23, 31, 39, 47, 55,
    // slot 20
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, -88, -96, -104, -112, -120, -128, -120, 15, 23, 31, 39, 47, 55,
    // slot 21
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, -88, -96, -104, -112, -120, -128, -120, -112, 23, 31, 39, 47, 55,
    // slot 22
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, -88, -96, -104, -112, -120, -128, -120, -112, -104, 31, 39, 47, 55,
    // slot 23
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, -88, -96, -104, -112, -120, -128, -120, -112, -104, -96, 39, 47, 55,
    // slot 24
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, -88, -96, -104, -112, -120, -128, -120, -112, -104, -96, -88, 47, 55,
    // slot 25
    -64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56,
    -64, -72, -80, -88, -96, -104, -112, -120, -128, -120, -112, -104, -96, -88, -80, 55,
    // slot 26
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 27
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 28
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, -127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 29
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, -127, -127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 30
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, -127, -127, -127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 31
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, -127, -127, -127, -127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 32
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, -127, -127, -127, -127, -127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 33
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, -127, -127, -127, -127, -127, -127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 34
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, -127, -127, -127, -127, -127, -127, -127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 35
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, -127, -127, -127, -127, -127, -127, -127, -127, 127, 127, 127, 127, 127, 127, 127,
    // slot 36
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, 127, 127, 127, 127, 127, 127,
    // slot 37
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, 127, 127, 127, 127, 127,
    // slot 38
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, 127, 127, 127, 127,
    // slot 39
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127,
    -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, -127, 127, 127, 127,
    // slot 40
    -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128,
    -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 127, 127,
    // slot 41
    -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128,
    -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 127,
    // slot 42
    -128, -128, -128, -128, -128, -128, -128, -128, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 43
    -128, -128, -128, -128, -128, -128, -128, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 44
    -128, -128, -128, -128, -128, -128, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 45
    -128, -128, -128, -128, -128, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 46
    -128, -128, -128, -128, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 47
    -128, -128, -128, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 48
    -128, -128, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 49
    -128, -128, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    // slot 50
    -128, -128, -112, -104, -96, -88, -80, -72, -64, -56, -48, -40, -32, -24, -16, -8,
    0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 127,
    // slot 51
    -128, -128, -96, -80, -64, -48, -32, -16, 0, 16, 32, 48, 64, 80, 96, 112,
    // slot 52
    69, 69, 121, 125, 122, 119, 112, 102, 97, 88, 83, 77, 44, 32, 24, 18,
    4, -37, -45, -51, -58, -68, -75, -82, -88, -93, -99, -103, -109, -114, -117, -118,
    // slot 53
    69, 69, 121, 125, 122, 119, 112, 102, 91, 75, 67, 55, 44, 32, 24, 18,
    4, -8, -24, -37, -49, -58, -66, -80, -88, -92, -98, -102, -107, -108, -115, -125,
    // slot 54
    0, 0, 64, 96, 127, 96, 64, 32, 0, -32, -64, -96, -128, -96, -64, -32,
    // slot 55
    0, 0, 64, 96, 127, 96, 64, 32, 0, -32, -64, -96, -128, -96, -64, -32,
    // slot 56
    -128, -128, -112, -104, -96, -88, -80, -72, -64, -56, -48, -40, -32, -24, -16, -8,
    0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 127,
    -128, -128, -96, -80, -64, -48, -32, -16, 0, 16, 32, 48, 64, 80, 96, 112,
};
// clang-format on

FCPlayer::FCPlayer(std::shared_ptr<Amiga> mixer) : AmigaPlayer(std::move(mixer)) {
  for (size_t i = 0; i + 1 < voices.size(); ++i) voices[i].next = &voices[i + 1];
}

// Recognises the tag, cuts the file into sections and fills the sample slots. An unknown tag
// returns before any field of the player is changed.
void FCPlayer::loader(ByteStream& stream) {
  stream.position(0);
  const std::string tag = stream.readString(4);
  int found = 0;
  if (tag == "SMOD") found = FUTURECOMP_10;
  if (tag == "FC14") found = FUTURECOMP_14;
  if (!found) return;
  version = found;

  const uint32_t sequenceBytes = wordAt(stream, 4);
  // In version 1.4 the 80 bytes from 100 to 179 hold the waveform lengths that loadWaves reads, so
  // the sequences begin at 180.
  seqs = section(stream, found == FUTURECOMP_10 ? 100 : 180, sequenceBytes);
  length = static_cast<int>(sequenceBytes - sequenceBytes % SEQUENCE_ENTRY);
  // trackplay: without one whole entry there is no first pattern or speed to start from.
  if (length < SEQUENCE_ENTRY) {
    version = 0;
    return;
  }

  pats = section(stream, wordAt(stream, 8), wordAt(stream, 12));
  pats.data.push_back(0);
  frqs = withDefaultBlock(section(stream, wordAt(stream, 16), wordAt(stream, 20)).data);
  frqs.data.push_back(FRQ_END);
  vols = withDefaultBlock(section(stream, wordAt(stream, 24), wordAt(stream, 28)).data);

  // Version 1.0 uses slots 0 to 9 for samples and 10 to 56 for built-in waveforms; version 1.4 has
  // waveforms up to slot 89 and pack members from 100 to 199.
  samples.assign(found == FUTURECOMP_10 ? 57 : 200, std::nullopt);
  loadSamples(stream);
  if (found == FUTURECOMP_10)
    loadBuiltInWaves();
  else
    loadWaves(stream);
}

void FCPlayer::loadSamples(ByteStream& stream) {
  const int64_t size = stream.length();
  int64_t data = wordAt(stream, 32);
  int packOffset = 0;
  for (int i = 0; i < 10; ++i) {
    stream.position(40 + 6 * i);
    const int words = stream.readUnsignedShort();
    const int loop = stream.readUnsignedShort();
    const int repeat = stream.readUnsignedShort() * 2;
    if (!words) continue;
    if (data + 4 > size) throw EndOfDataError();
    stream.position(static_cast<int>(data));
    if (stream.readString(4) == "SSMP") {
      // Pack members live in slots 100 and up, which only version 1.4 has.
      if (version == FUTURECOMP_14) loadSamplePack(stream, i, static_cast<int>(data), packOffset);
      // The header's length covers the whole pack, so the running position passes it in one go,
      // even in version 1.0, where no member is stored.
      data += 2 * words + 2;
      continue;
    }
    // A header of 100 words takes 202 bytes in version 1.4 and 200 in version 1.0.
    int bytes = 2 * words + (version == FUTURECOMP_14 ? 2 : 0);
    // A sample cut off by the end of the file is shortened. The position then stands at the end,
    // so a later header with a length ends the load with EndOfDataError.
    if (data + bytes > size) bytes = static_cast<int>(size - data);
    storeSample(stream, i, bytes, loop, repeat, static_cast<int>(data));
    data += bytes;
  }
}

// Future Composer quirk: every member's data are taken from the pack's own start plus an offset that
// runs on over all packs of the file, while the member's length is cut against the pack's start.
void FCPlayer::loadSamplePack(ByteStream& stream, int slot, int offset, int& packOffset) {
  const int64_t size = stream.length();
  for (int m = 0; m < 10; ++m) {
    stream.position(offset + 4 + 16 * m);
    stream.readUnsignedInt();
    const int words = stream.readUnsignedShort();
    const int loop = stream.readUnsignedShort();
    const int repeat = stream.readUnsignedShort() * 2;
    if (!words) continue;
    int bytes = 2 * words + 2;
    if (offset + bytes > size) bytes = static_cast<int>(size - offset);
    // trackplay: data that begin beyond the file are all missing, so they are zeros of the length asked.
    const int from = static_cast<int>(std::min<int64_t>(int64_t(offset) + packOffset, size));
    storeSample(stream, FIRST_PACK_SLOT + 10 * slot + m, bytes, loop, repeat, from);
    packOffset += bytes;
  }
}

void FCPlayer::storeSample(ByteStream& stream, int slot, int bytes, int loop, int repeat, int from) {
  AmigaSample sample;
  sample.length = bytes;
  sample.loop = loop;
  // A loop that reaches past the sample is shortened to end with it: 100 bytes with loop 80 and
  // repeat 40 give a repeat of 20.
  sample.repeat = loop + repeat > bytes ? bytes - loop : repeat;
  sample.pointer = amiga->store(stream, bytes, from);
  sample.loopPtr = sample.pointer + loop;
  samples[static_cast<size_t>(slot)] = sample;
}

void FCPlayer::loadBuiltInWaves() {
  size_t value = 47;
  for (int i = 0; i < 47; ++i) {
    const int bytes = 2 * WAVES[static_cast<size_t>(i)];
    AmigaSample wave;
    wave.pointer = wave.loopPtr = static_cast<int>(amiga->memory.size());
    wave.length = wave.repeat = bytes;
    amiga->memory.insert(amiga->memory.end(), WAVES.begin() + static_cast<long>(value),
                         WAVES.begin() + static_cast<long>(value) + bytes);
    // The 47 waveforms hold 1344 values, which together with the 47 lengths fill the table's 1391
    // entries. A changed length has to be matched by its values, or every later waveform shifts.
    value += static_cast<size_t>(bytes);
    samples[static_cast<size_t>(10 + i)] = wave;
  }
}

void FCPlayer::loadWaves(ByteStream& stream) {
  const int64_t size = stream.length();
  int64_t data = wordAt(stream, 36);
  for (int k = 0; k < 80; ++k) {
    stream.position(100 + k);
    const int words = stream.readUnsignedByte();
    if (!words) continue;
    int bytes = 2 * words;
    // Data that begin beyond the file leave 0 bytes here instead of a negative count.
    if (data + bytes > size) bytes = static_cast<int>(size - std::min(data, size));
    AmigaSample wave;
    wave.repeat = 2 * words;
    wave.length = bytes;
    wave.pointer = wave.loopPtr = amiga->store(stream, bytes, static_cast<int>(std::min(data, size)));
    samples[static_cast<size_t>(10 + k)] = wave;
    data += bytes;
  }
}

// Puts the voices at the start of the song. The first entry is used up here: four voices take
// three bytes each and the speed is the thirteenth, which leaves the cursor on the second entry.
void FCPlayer::initialize() {
  AmigaPlayer::initialize();
  seqs.position(0);
  for (FCVoice* voice = &voices[0]; voice; voice = voice->next) {
    voice->initialize();
    // The voice's own initialize clears this pointer, so it is set afterwards.
    voice->channel = &amiga->channels[static_cast<size_t>(voice->index)];
    voice->pattern = PATTERN_SIZE * nextSequenceByte();
    voice->transpose = signedByte(nextSequenceByte());
    voice->soundTranspose = signedByte(nextSequenceByte());
  }
  speed = nextSequenceByte();
  if (!speed) speed = 3;
  // The first row is read on the tick that brings this to 0, so with a speed of 3 it comes on the
  // third tick.
  tick = speed;
}

// Rows come first so that a new note's programs start in the same tick. Within a voice the
// frequency program runs before the volume program, because a waveform restart sets the envelope
// back to its start.
void FCPlayer::process() {
  if (--tick == 0) rowStep();
  for (FCVoice* voice = &voices[0]; voice; voice = voice->next) {
    frequencyProgram(*voice);
    volumeProgram(*voice);
    output(*voice, voicePeriod(*voice));
  }
}

int FCPlayer::nextSequenceByte() {
  const int value = byteAt(seqs, seqs.position());
  seqs.position(seqs.position() + 1);
  return value;
}

// Gives the voice its next pattern and both transposes, three bytes from the cursor that all
// voices share.
void FCPlayer::takeSequenceEntry(FCVoice& voice) {
  // trackplay: voices that end their patterns on different rows can step the cursor over the end of
  // the song without standing on it; any cursor at or past the end wraps.
  if (seqs.position() >= length) {
    seqs.position(0);
    amiga->complete(1);
  }
  voice.patStep = 0;
  voice.pattern = PATTERN_SIZE * nextSequenceByte();
  voice.transpose = signedByte(nextSequenceByte());
  voice.soundTranspose = signedByte(nextSequenceByte());
}

// Reads one row for all voices. When the four end their patterns together they move the cursor 12
// bytes and the speed is the thirteenth; a single voice moves it by 3, and the speed is then the
// byte behind those.
void FCPlayer::rowStep() {
  const int cursor = seqs.position();
  for (FCVoice* voice = &voices[0]; voice; voice = voice->next) readRow(*voice);
  if (seqs.position() != cursor) {
    const int value = nextSequenceByte();
    if (value) speed = value;
  }
  tick = speed;
}

void FCPlayer::readRow(FCVoice& voice) {
  int note = byteAt(pats, voice.pattern + voice.patStep);
  // A pattern ends after its 64 bytes or at an end mark before that. The new pattern's first note
  // is then played in place of the mark, without losing a row.
  if (voice.patStep >= PATTERN_SIZE || note == PATTERN_END) {
    takeSequenceEntry(voice);
    note = byteAt(pats, voice.pattern);
  }
  const int row = voice.pattern + voice.patStep;
  const int info = byteAt(pats, row + 1);
  if (note) {
    voice.note = note & 0x7F;
    // startNote clears the portamento, so it has to come before the info bits below set it.
    startNote(voice, info);
  }
  if (info & 0x40) {
    voice.portamento = 0;
  } else if (info & 0x80) {
    // The value is the info byte of the row that follows.
    const int value = byteAt(pats, row + 3);
    voice.portamento = version == FUTURECOMP_10 ? value * 2 : value;
  }
  // The row that supplied a portamento value is still played as a row of its own.
  voice.patStep += 2;
}

// Resets the voice and points it at its programs. An instrument is a volume sequence: five header
// bytes, the second of which names the frequency sequence, and then the envelope. The volume and
// any running volume or pitch bend carry over from the previous note.
void FCPlayer::startNote(FCVoice& voice, int info) {
  voice.pitch = 0;
  voice.portamento = 0;
  // The channel stays off until the frequency program restarts a waveform or a pack member.
  voice.enabled = 0;
  voice.channel->enabled(0);
  // Instrument 2 with a sound transpose of 1 reads volume sequence 3, at 8 + 64 * 3 = 200.
  int s = 8 + SEQUENCE_SIZE * ((info & 0x3F) + voice.soundTranspose);
  // trackplay: an instrument transposed below 0 plays the default block, like one beyond the data.
  if (s < 0 || s >= vols.length()) s = 0;
  voice.volSpeed = voice.volCtr = byteAt(vols, s);
  voice.frqPos = 8 + SEQUENCE_SIZE * byteAt(vols, s + 1);
  voice.vibratoSpeed = byteAt(vols, s + 2);
  voice.vibratoDepth = voice.vibrato = byteAt(vols, s + 3);
  voice.vibratoDelay = byteAt(vols, s + 4);
  voice.volPos = s + 5;
  voice.volStep = voice.volSustain = voice.frqStep = voice.frqSustain = voice.vibratoFlag = 0;
}

// Runs the voice's program until it yields a transpose, holds or ends. While it holds,
// frqTranspose keeps its last value and the note stays where it is. A position outside the data
// stops the program for the tick just as an end command does.
void FCPlayer::frequencyProgram(FCVoice& voice) {
  for (int steps = 0; steps < PROGRAM_STEPS; ++steps) {
    if (voice.frqSustain > 0) {
      --voice.frqSustain;
      return;
    }
    int pos = voice.frqPos + voice.frqStep;
    if (!has(frqs, pos)) return;
    int command = frqs.data[static_cast<size_t>(pos)];
    if (command == FRQ_END) return;
    bool plain = false;
    if (command == FRQ_LOOP) {
      voice.frqStep = byteAt(frqs, pos + 1) & 0x3F;
      pos = voice.frqPos + voice.frqStep;
      if (!has(frqs, pos)) return;
      command = frqs.data[static_cast<size_t>(pos)];
      // What a loop lands on is acted on once; a loop or end found there is a plain transpose.
      plain = command == FRQ_LOOP || command == FRQ_END;
    }
    if (!plain && !frequencyCommand(voice, command)) continue;
    // Every command but the three above is followed by the transpose of this tick.
    voice.frqTranspose = signedByte(byteAt(frqs, voice.frqPos + voice.frqStep));
    ++voice.frqStep;
    return;
  }
}

// Acts on one frequency program byte; false when the program reads on at once (a new sequence or
// a sustain), true when the tick's transpose byte follows.
bool FCPlayer::frequencyCommand(FCVoice& voice, int command) {
  const int pos = voice.frqPos + voice.frqStep;
  const int arg1 = byteAt(frqs, pos + 1);
  const int arg2 = byteAt(frqs, pos + 2);
  switch (command) {
    case FRQ_WAVE_RESTART:
      voice.channel->enabled(0);
      voice.enabled = 1;
      // With 1 left to count, the volume program reads its first byte in this same tick, unless a
      // sustain or bend is still running.
      voice.volCtr = 1;
      voice.volStep = 0;
      // Comes after enabled is set, because an empty slot sets it back to 0 and the channel then
      // stays off.
      setWaveform(voice, arg1);
      return true;
    case FRQ_VIBRATO:
      voice.vibratoSpeed = arg1;
      voice.vibratoDepth = arg2;
      voice.frqStep += 3;
      return true;
    case FRQ_WAVE:
      setWaveform(voice, arg1);
      return true;
    case FRQ_GOTO: {
      const int start = 8 + SEQUENCE_SIZE * arg1;
      // A sequence beyond the data falls back to the default block, whose bytes read as one
      // transpose of 1, six of 0 and an end.
      voice.frqPos = start < frqs.length() ? start : 0;
      voice.frqStep = 0;
      return false;
    }
    case FRQ_SUSTAIN:
      // The program loop sees this at once and spends one tick of it now.
      voice.frqSustain = arg1;
      voice.frqStep += 2;
      return false;
    case FRQ_PACK_RESTART:
      setPackMember(voice, FIRST_PACK_SLOT + 10 * arg1 + arg2);
      return true;
    case FRQ_PITCH_BEND:
      voice.pitchBendSpeed = signedByte(arg1);
      voice.pitchBendTime = arg2;
      voice.frqStep += 3;
      return true;
    default:
      // Any other byte is itself the transpose, so the cursor is left on it.
      return true;
  }
}

// Gives the channel the whole waveform and steps over the command and its operand; output then
// moves the channel on to the loop part. The voice keeps a pointer into samples, so that vector
// must not change size while voices use it.
void FCPlayer::setWaveform(FCVoice& voice, int number) {
  const AmigaSample* sample = slot(number);
  if (sample) {
    voice.channel->pointer = sample->pointer;
    voice.channel->length = sample->length;
  } else {
    voice.enabled = 0;
  }
  voice.sample = sample;
  voice.frqStep += 2;
}

// Restarts the voice with a pack member, envelope included. For an empty slot the channel is left
// as it is, and the null sample makes output send period and volume only.
void FCPlayer::setPackMember(FCVoice& voice, int number) {
  const AmigaSample* sample = slot(number);
  if (sample) {
    AmigaChannel& channel = *voice.channel;
    channel.enabled(0);
    channel.pointer = sample->pointer;
    channel.length = sample->length;
    voice.enabled = 1;
  }
  voice.sample = sample;
  voice.volCtr = 1;
  voice.volStep = 0;
  voice.frqStep += 3;
}

// One of the three branches runs in a tick, so sustain and bend ticks do not count towards
// volSpeed. With a speed of 3 and neither of them, an envelope byte is read every third tick.
void FCPlayer::volumeProgram(FCVoice& voice) {
  if (voice.volSustain > 0) {
    --voice.volSustain;
  } else if (voice.volBendTime > 0) {
    voice.volumeBend();
  } else if (--voice.volCtr == 0) {
    voice.volCtr = voice.volSpeed;
    envelopeStep(voice);
  }
}

// Reads on until a byte sets, holds or bends the volume. Loops alone are followed within the tick,
// and a loop that leads to itself stops after PROGRAM_STEPS rounds.
void FCPlayer::envelopeStep(FCVoice& voice) {
  for (int steps = 0; steps < PROGRAM_STEPS; ++steps) {
    const int pos = voice.volPos + voice.volStep;
    if (!has(vols, pos)) return;
    const int command = vols.data[static_cast<size_t>(pos)];
    switch (command) {
      case VOL_LOOP:
        // The target counts from the sequence's start, five bytes before the envelope.
        voice.volStep = (byteAt(vols, pos + 1) & 0x3F) - 5;
        // A target of 8 gives step 3, the fourth envelope byte.
        continue;
      case VOL_END:
        return;
      case VOL_SUSTAIN:
        voice.volSustain = byteAt(vols, pos + 1);
        voice.volStep += 2;
        return;
      case VOL_BEND:
        voice.volBendSpeed = signedByte(byteAt(vols, pos + 1));
        voice.volBendTime = byteAt(vols, pos + 2);
        voice.volStep += 3;
        voice.volumeBend();
        return;
      default:
        voice.volume = command;
        ++voice.volStep;
        return;
    }
  }
}

// Turns the note into a period and adds vibrato and the accumulated pitch. The calls below also
// advance the effects, so this must run once per voice and tick.
int FCPlayer::voicePeriod(FCVoice& voice) {
  int note = voice.frqTranspose;
  // A negative transpose is a fixed note.
  if (note >= 0) note += voice.note + voice.transpose;
  // Keeps the index within 0 to 127 and so inside the 132 periods. It also strips the sign of a
  // fixed note: transpose byte 0x8C is -116 and gives note 12, period 856.
  note &= 0x7F;
  int period = PERIODS[static_cast<size_t>(note)] + vibrato(voice, note);
  portamento(voice);
  pitchBend(voice);
  period += voice.pitch;
  return std::clamp(period, MIN_PERIOD, MAX_PERIOD);
}

// The vibrato counter swings between 0 and twice the depth; its offset from the middle is scaled up
// for the low octaves so that the swing is the same in pitch.
int FCPlayer::vibrato(FCVoice& voice, int note) {
  if (voice.vibratoDelay > 0) {
    --voice.vibratoDelay;
    return 0;
  }
  // The counter starts at the depth, the middle of its swing. With speed 2 and depth 4 it runs 4,
  // 2, 0, 0, 2, 4, 6, 8, 8, 6.
  int v = voice.vibrato;
  if (voice.vibratoFlag) {
    v += voice.vibratoSpeed;
    if (v > 2 * voice.vibratoDepth) {
      v = 2 * voice.vibratoDepth;
      voice.vibratoFlag = 0;
    }
  } else {
    v -= voice.vibratoSpeed;
    if (v < 0) {
      v = 0;
      voice.vibratoFlag = 1;
    }
  }
  voice.vibrato = v;
  // Note 30 gives 4 - 30 / 12 = 2 doublings, which scale an offset of 3 to 12. Notes from 48 up
  // are not scaled.
  const int doublings = note < 48 ? 4 - note / 12 : 0;
  return (v - voice.vibratoDepth) * (1 << doublings);
}

// Changes the pitch offset, which is in period units, where larger means lower in tone: a value of
// 37 adds 5 and a value of 5 takes 5 away.
void FCPlayer::portamento(FCVoice& voice) {
  // Toggled even without a portamento, so a slide acts on every other tick, whatever tick it was
  // set in.
  voice.portamentoFlag ^= 1;
  if (!voice.portamentoFlag || !voice.portamento) return;
  // Values above 31 slide down by their low five bits, the others up.
  if (voice.portamento > 31)
    voice.pitch += voice.portamento & 31;
  else
    voice.pitch -= voice.portamento;
}

// Works like portamento, but with its own flag and for a limited time. Ticks that do nothing are
// not counted, so a time of 6 makes six moves on alternate ticks.
void FCPlayer::pitchBend(FCVoice& voice) {
  voice.pitchBendFlag ^= 1;
  if (!voice.pitchBendFlag || voice.pitchBendTime <= 0) return;
  --voice.pitchBendTime;
  voice.pitch -= voice.pitchBendSpeed;
}

void FCPlayer::output(FCVoice& voice, int period) {
  AmigaChannel& channel = *voice.channel;
  channel.period(period);
  channel.volume(voice.volume);
  if (!voice.sample) return;
  // Switching on after a restart latches the whole waveform; the loop part follows it.
  channel.enabled(voice.enabled);
  channel.pointer = voice.sample->loopPtr;
  channel.length = voice.sample->repeat;
}

// Null stands for both an empty slot and a number outside the table, so callers need one test for
// either.
const AmigaSample* FCPlayer::slot(int number) const {
  if (number < 0 || number >= static_cast<int>(samples.size())) return nullptr;
  const auto& sample = samples[static_cast<size_t>(number)];
  return sample ? &*sample : nullptr;
}

}  // namespace trackplay
