#include "trackplay/digitalmugician/DMPlayer.h"

#include <algorithm>
#include <cstdint>

namespace trackplay {

namespace {

constexpr int TABLE_SIZE = 1017;

// clang-format off
// Block 0 holds notes 0 to 56 of finetune 0; each finetune f from 1 to 15 follows with notes -7 to 56,
// so that entry 64 x f + note is the period of note at finetune f.
constexpr std::array<int, TABLE_SIZE> PERIODS = {
    // finetune 0, notes 0 to 56
    3220, 3040, 2869, 2708, 2556, 2412, 2277, 2149, 2029, 1915, 1807, 1706, 1610, 1520, 1434, 1354, 1278, 1206, 1139, 1075, 1014, 957, 904, 853, 805, 760, 717, 677, 639, 603, 569, 537, 507, 479, 452, 426, 403, 380, 359, 338, 319, 302, 285, 269, 254, 239, 226, 213, 201, 190, 179, 169, 160, 151, 142, 134, 127,
    // finetune 1, notes -7 to 56
    4842, 4571, 4314, 4072, 3843, 3628, 3424, 3232, 3051, 2879, 2718, 2565, 2421, 2285, 2157, 2036, 1922, 1814, 1712, 1616, 1525, 1440, 1359, 1283, 1211, 1143, 1079, 1018, 961, 907, 856, 808, 763, 720, 679, 641, 605, 571, 539, 509, 480, 453, 428, 404, 381, 360, 340, 321, 303, 286, 270, 254, 240, 227, 214, 202, 191, 180, 170, 160, 151, 143, 135, 127,
    // finetune 2, notes -7 to 56
    4860, 4587, 4330, 4087, 3857, 3641, 3437, 3244, 3062, 2890, 2728, 2574, 2430, 2294, 2165, 2043, 1929, 1820, 1718, 1622, 1531, 1445, 1364, 1287, 1215, 1147, 1082, 1022, 964, 910, 859, 811, 765, 722, 682, 644, 607, 573, 541, 511, 482, 455, 430, 405, 383, 361, 341, 322, 304, 287, 271, 255, 241, 228, 215, 203, 191, 181, 170, 161, 152, 143, 135, 128,
    // finetune 3, notes -7 to 56
    4878, 4604, 4345, 4102, 3871, 3654, 3449, 3255, 3073, 2900, 2737, 2584, 2439, 2302, 2173, 2051, 1936, 1827, 1724, 1628, 1536, 1450, 1369, 1292, 1219, 1151, 1086, 1025, 968, 914, 862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128,
    // finetune 4, notes -7 to 56
    4895, 4620, 4361, 4116, 3885, 3667, 3461, 3267, 3084, 2911, 2747, 2593, 2448, 2310, 2181, 2058, 1943, 1834, 1731, 1634, 1542, 1455, 1374, 1297, 1224, 1155, 1090, 1029, 971, 917, 865, 817, 771, 728, 687, 648, 612, 578, 545, 515, 486, 458, 433, 408, 385, 364, 343, 324, 306, 289, 273, 257, 243, 229, 216, 204, 193, 182, 172, 162, 153, 144, 136, 129,
    // finetune 5, notes -7 to 56
    4913, 4637, 4377, 4131, 3899, 3681, 3474, 3279, 3095, 2921, 2757, 2603, 2456, 2319, 2188, 2066, 1950, 1840, 1737, 1639, 1547, 1461, 1379, 1301, 1228, 1159, 1094, 1033, 975, 920, 868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129,
    // finetune 6, notes -7 to 56
    4931, 4654, 4393, 4146, 3913, 3694, 3486, 3291, 3106, 2932, 2767, 2612, 2465, 2327, 2196, 2073, 1957, 1847, 1743, 1645, 1553, 1466, 1384, 1306, 1233, 1163, 1098, 1037, 978, 923, 872, 823, 777, 733, 692, 653, 616, 582, 549, 518, 489, 462, 436, 411, 388, 366, 346, 326, 308, 291, 275, 259, 245, 231, 218, 206, 194, 183, 173, 163, 154, 145, 137, 130,
    // finetune 7, notes -7 to 56
    4948, 4671, 4409, 4161, 3928, 3707, 3499, 3303, 3117, 2942, 2777, 2621, 2474, 2335, 2204, 2081, 1964, 1854, 1750, 1651, 1559, 1471, 1389, 1311, 1237, 1168, 1102, 1040, 982, 927, 875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130,
    // finetune 8, notes -7 to 56
    4966, 4688, 4425, 4176, 3942, 3721, 3512, 3315, 3129, 2953, 2787, 2631, 2483, 2344, 2212, 2088, 1971, 1860, 1756, 1657, 1564, 1477, 1394, 1315, 1242, 1172, 1106, 1044, 985, 930, 878, 829, 782, 738, 697, 658, 621, 586, 553, 522, 493, 465, 439, 414, 391, 369, 348, 329, 310, 293, 277, 261, 246, 233, 219, 207, 196, 185, 174, 164, 155, 146, 138, 131,
    // finetune 9, notes -7 to 56
    4984, 4705, 4441, 4191, 3956, 3734, 3524, 3327, 3140, 2964, 2797, 2640, 2492, 2352, 2220, 2096, 1978, 1867, 1762, 1663, 1570, 1482, 1399, 1320, 1246, 1176, 1110, 1048, 989, 934, 881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131,
    // finetune 10, notes -7 to 56
    5002, 4722, 4457, 4206, 3970, 3748, 3537, 3339, 3151, 2974, 2807, 2650, 2501, 2361, 2228, 2103, 1985, 1874, 1769, 1669, 1576, 1487, 1404, 1325, 1251, 1180, 1114, 1052, 993, 937, 884, 835, 788, 744, 702, 662, 625, 590, 557, 526, 496, 468, 442, 417, 394, 372, 351, 331, 313, 295, 279, 263, 248, 234, 221, 209, 197, 186, 175, 166, 156, 148, 139, 131,
    // finetune 11, notes -7 to 56
    5020, 4739, 4473, 4222, 3985, 3761, 3550, 3351, 3163, 2985, 2818, 2659, 2510, 2369, 2236, 2111, 1992, 1881, 1775, 1675, 1581, 1493, 1409, 1330, 1255, 1185, 1118, 1055, 996, 940, 887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132,
    // finetune 12, notes -7 to 56
    5039, 4756, 4489, 4237, 3999, 3775, 3563, 3363, 3174, 2996, 2828, 2669, 2519, 2378, 2244, 2118, 2000, 1887, 1781, 1681, 1587, 1498, 1414, 1335, 1260, 1189, 1122, 1059, 1000, 944, 891, 841, 794, 749, 707, 667, 630, 594, 561, 530, 500, 472, 445, 420, 397, 374, 353, 334, 315, 297, 281, 265, 250, 236, 223, 210, 198, 187, 177, 167, 157, 149, 140, 132,
    // finetune 13, notes -7 to 56
    5057, 4773, 4505, 4252, 4014, 3788, 3576, 3375, 3186, 3007, 2838, 2679, 2528, 2387, 2253, 2126, 2007, 1894, 1788, 1688, 1593, 1503, 1419, 1339, 1264, 1193, 1126, 1063, 1003, 947, 894, 844, 796, 752, 710, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133,
    // finetune 14, notes -7 to 56
    5075, 4790, 4521, 4268, 4028, 3802, 3589, 3387, 3197, 3018, 2848, 2688, 2538, 2395, 2261, 2134, 2014, 1901, 1794, 1694, 1599, 1509, 1424, 1344, 1269, 1198, 1130, 1067, 1007, 951, 897, 847, 799, 754, 712, 672, 634, 599, 565, 533, 504, 475, 449, 423, 400, 377, 356, 336, 317, 299, 283, 267, 252, 238, 224, 212, 200, 189, 178, 168, 159, 150, 141, 133,
    // finetune 15, notes -7 to 56
    5093, 4808, 4538, 4283, 4043, 3816, 3602, 3399, 3209, 3029, 2859, 2698, 2547, 2404, 2269, 2142, 2021, 1908, 1801, 1700, 1604, 1514, 1429, 1349, 1273, 1202, 1134, 1071, 1011, 954, 900, 850, 802, 757, 715, 675, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318, 300, 284, 268, 253, 238, 225, 212, 201, 189, 179, 169, 159, 150, 142, 134,
};
// clang-format on

struct Signature {
  const char* text;
  int version;
};

// trackplay: the texts real files carry come first; the other two are accepted as well.
constexpr Signature SIGNATURES[] = {
    {" MUGICIAN/SOFTEYES 1990 ", DMPlayer::DIGITALMUG_V1},
    {" MUGICIAN2/SOFTEYES 1990", DMPlayer::DIGITALMUG_V2},
    {" MUGICIAN/PIMRADUK 1990 ", DMPlayer::DIGITALMUG_V1},
    {" MUGICIAN2/PIMRADUK 1990", DMPlayer::DIGITALMUG_V2},
};

// The row's effect byte: 0 to 63 is a new note with an optional portamento towards note `effect`; 64 and
// up name the kinds below (kind = effect - 62). Kind 9 (71) and the kinds from 14 (76 to 255) are plain
// new notes.
constexpr int FX_NOTE = 1;
constexpr int FX_NO_WAVE_RESET = 2;  // 64: new note without the fresh copy of the effect waveform
constexpr int FX_NO_ENVELOPE = 3;    // 65: new note without restarting the volume envelope
constexpr int FX_NO_RESTART = 4;     // 66: neither
constexpr int FX_PATTERN_LENGTH = 5;
constexpr int FX_SPEED = 6;
constexpr int FX_FILTER_ON = 7;
constexpr int FX_FILTER_OFF = 8;
constexpr int FX_WAVE_FOLLOWS = 10;  // 72: a waveform takes over at the end of the current pass
constexpr int FX_ARPEGGIO = 11;
constexpr int FX_PORTAMENTO = 12;  // 74: slide to the row's note; note and instrument stay
constexpr int FX_SPEED_ONCE = 13;

constexpr int ROW_PORTAMENTO = 74;

constexpr int WAVE_AVERAGE = 1;
constexpr int WAVE_MIX = 2;
constexpr int WAVE_ROTATE_LEFT = 3;
constexpr int WAVE_ROTATE_RIGHT = 4;
constexpr int WAVE_DOUBLE = 5;
constexpr int WAVE_STRETCH = 6;
constexpr int WAVE_NEGATE = 7;
constexpr int WAVE_WARP = 8;
constexpr int WAVE_ADD = 9;
constexpr int WAVE_FILTER = 10;
constexpr int WAVE_MORPH = 11;
constexpr int WAVE_MORPH_FAST = 12;
constexpr int WAVE_SMOOTH = 13;
constexpr int WAVE_NEGATE_PAIR = 14;
constexpr int WAVE_AVERAGE_DOUBLE = 15;

constexpr int VOLUME_LOOP = 2;  // the bit of the instrument's last byte that loops the envelope

constexpr int MIN_MIX_PERIOD = 125;  // mixed voices below this period fall silent

int wrapByte(int value) {
  if (value > 127) return value - 256;
  if (value < -128) return value + 256;
  return value;
}

void average(int* w) {
  for (int k = 0; k < 127; ++k) w[k] = (w[k] + w[k + 1]) >> 1;
}

void mixWaves(DMSample& s, int* w, const int* a, const int* b) {
  int q = s.effectStep;
  s.effectStep = (s.effectStep + 1) & 127;
  for (int k = 0; k < s.waveLen; ++k) {
    w[k] = (a[k] + b[q]) >> 1;
    q = (q + 1) & 127;
  }
}

void rotateLeft(int* w) { std::rotate(w, w + 1, w + DMPlayer::WAVE_BYTES); }
void rotateRight(int* w) { std::rotate(w, w + DMPlayer::WAVE_BYTES - 1, w + DMPlayer::WAVE_BYTES); }

void doubleFrequency(int* w) {
  for (int k = 0; k < 64; ++k) w[k] = w[2 * k];
  for (int k = 0; k < 64; ++k) w[64 + k] = w[k];
}

void stretch(int* w) {
  for (int j = 0; j < 64; ++j) w[127 - 2 * j] = w[126 - 2 * j] = w[63 - j];
}

// Negates the byte at index when it lies in the checked span of the waveform.
void negateAt(int* w, int span, int index) {
  if (index >= 0 && index < span) w[index] = -w[index];
}

// trackplay: the step returns to 0 at or beyond the length: a stored start beyond it would otherwise
// walk through all of chip memory.
void nextNegation(DMSample& s) {
  if (++s.effectStep >= s.waveLen) s.effectStep = 0;
}

void negate(DMSample& s, int* w, int span) {
  negateAt(w, span, s.effectStep);
  nextNegation(s);
}

void warp(DMSample& s, int* w, const int* b) {
  s.effectStep = (s.effectStep + 1) & 127;
  const int a = b[s.effectStep];
  int r = 3;
  for (int k = 0; k < s.waveLen; ++k) {
    w[k] = wrapByte(w[k] + r);
    r = wrapByte(r + a);
  }
}

// Digital Mugician quirk: only sums above 127 wrap; those below -128 stay out of the byte range.
void add(const DMSample& s, int* w, const int* b) {
  for (int k = 0; k < s.waveLen; ++k) {
    const int sum = b[k] + w[k];
    w[k] = sum > 127 ? sum - 256 : sum;
  }
}

void filter(int* w) {
  for (int k = 0; k < 126; ++k) w[k + 1] = (3 * w[k] + w[k + 2]) >> 2;
}

// Crossfades between the two sources and back; steps is the cycle length, shift the weight bits.
void morph(DMSample& s, int* w, const int* a, const int* b, int steps, int shift) {
  s.effectStep = (s.effectStep + 1) & (steps - 1);
  const int half = steps / 2;
  const int t = s.effectStep >= half ? steps - 1 - s.effectStep : s.effectStep;
  const int weight = (1 << shift) - 1;
  for (int k = 0; k < s.waveLen; ++k) w[k] = (a[k] * t + b[k] * (weight - t)) >> shift;
}

void smooth(int* w) {
  for (int k = 0; k < 126; ++k) w[k + 1] = (w[k] + w[k + 2]) >> 1;
}

void negatePair(DMSample& s, int* w, int span) {
  negateAt(w, span, s.effectStep);
  negateAt(w, span, (s.effectStep + s.source2) & (s.waveLen - 1));
  nextNegation(s);
}

void averageDouble(DMSample& s, int* w) {
  average(w);
  if (++s.effectStep == s.source2) {
    s.effectStep = 0;
    doubleFrequency(w);
  }
}

}  // namespace

DMPlayer::DMPlayer(std::shared_ptr<Amiga> mixer) : AmigaPlayer(std::move(mixer)) {
  for (int i = 0; i < static_cast<int>(averages.size()); ++i)
    averages[static_cast<size_t>(i)] = std::clamp(i - 512, -128, 127);
  for (int v = 0; v < 64; ++v)
    for (int s = -128; s < 128; ++s) {
      // The floor of a negative quotient, as the replay code's mix has it.
      const int product = s * v;
      volumes[static_cast<size_t>(256 * v + (s & 255))] =
          (product >= 0 ? product / 63 : -((-product + 62) / 63)) + 128;
    }
}

int DMPlayer::periodAt(int index) {
  return index >= 0 && index < TABLE_SIZE ? PERIODS[static_cast<size_t>(index)] : 0;
}

void DMPlayer::loader(ByteStream& stream) {
  int found = 0;
  const std::string text = stream.readString(24);
  for (const Signature& s : SIGNATURES)
    if (text == s.text) found = s.version;
  if (!found) return;
  // Digital Mugician quirk: the replay code takes the 16-bit 1 at 24 as part of the signature.
  if (stream.readUnsignedShort() != 1) return;

  const int patternCount = stream.readUnsignedShort();
  std::array<uint32_t, 8> positions{};
  for (uint32_t& p : positions) p = stream.readUnsignedInt();
  const uint32_t instruments = stream.readUnsignedInt();
  const uint32_t waves = stream.readUnsignedInt();
  const uint32_t headers = stream.readUnsignedInt();
  const uint32_t dataSize = stream.readUnsignedInt();

  // Digital Mugician quirk: the replay code plays only files that hold every section the header
  // counts, the 256-byte arpeggio table included; one that lacks any is cut short.
  uint64_t need =
      204 + 16ull * instruments + 128ull * waves + 32ull * headers + 256ull * patternCount + dataSize + 256;
  for (uint32_t p : positions) need += 8ull * p;
  if (need > static_cast<uint64_t>(stream.length())) throw EndOfDataError();

  readSongs(stream, positions);
  readInstruments(stream, static_cast<int>(instruments));
  amiga->store(stream, 128 * static_cast<int>(waves));
  const int headerStart = stream.position();
  stream.position(headerStart + 32 * static_cast<int>(headers));
  readPatterns(stream, patternCount);

  version = found;
  int dataStart = 0;
  if (headers > 0)
    dataStart = amiga->store(stream, static_cast<int>(dataSize));
  else
    stream.position(stream.position() + static_cast<int>(dataSize));
  for (int& a : arpeggios) a = stream.readUnsignedByte();
  // trackplay: a seven-voice song without samples reserves the mix buffers too, so that the mix never
  // overwrites the first waveforms.
  if (headers > 0 || version == DIGITALMUG_V2) reserveMixBuffers();
  readSampleHeaders(stream, static_cast<int>(headers), headerStart, dataStart, static_cast<int>(dataSize));
  lastSong = 7;
  loadedMemory = amiga->memory;
  loadedSamples = samples;
}

void DMPlayer::readSongs(ByteStream& stream, const std::array<uint32_t, 8>& positions) {
  stream.position(76);
  for (DMSong& song : songs) {
    song.loop = stream.readUnsignedByte();
    song.loopStep = 4 * stream.readUnsignedByte();
    song.speed = stream.readUnsignedByte();
    song.length = 4 * stream.readUnsignedByte();
    song.title = stream.readString(12);
  }
  for (size_t s = 0; s < songs.size(); ++s) {
    std::vector<AmigaStep>& tracks = songs[s].tracks;
    tracks.assign(4 * static_cast<size_t>(positions[s]), AmigaStep{});
    for (AmigaStep& step : tracks) {
      step.pattern = 64 * stream.readUnsignedByte();
      step.transpose = stream.readByte();
    }
  }
}

void DMPlayer::readInstruments(ByteStream& stream, int count) {
  samples.assign(static_cast<size_t>(count) + 1, DMSample{});
  for (int i = 1; i <= count; ++i) {
    DMSample& s = samples[static_cast<size_t>(i)];
    s.wave = stream.readUnsignedByte();
    s.waveLen = 2 * stream.readUnsignedByte();
    s.volume = stream.readUnsignedByte();
    s.volumeSpeed = stream.readUnsignedByte();
    s.arpeggio = stream.readUnsignedByte();
    s.pitch = stream.readUnsignedByte();
    s.effectStep = stream.readUnsignedByte();
    s.pitchDelay = stream.readUnsignedByte();
    s.finetune = 64 * stream.readUnsignedByte();
    s.pitchLoop = stream.readUnsignedByte();
    s.pitchSpeed = stream.readUnsignedByte();
    s.effect = stream.readUnsignedByte();
    s.source1 = stream.readUnsignedByte();
    s.source2 = stream.readUnsignedByte();
    s.effectSpeed = stream.readUnsignedByte();
    // Digital Mugician quirk: only bit 1 of the byte makes the envelope start again.
    s.volumeLoop = stream.readUnsignedByte() & VOLUME_LOOP;
  }
}

void DMPlayer::readPatterns(ByteStream& stream, int count) {
  patterns.assign(static_cast<size_t>(64 * count), AmigaRow{});
  for (AmigaRow& row : patterns) {
    row.note = stream.readUnsignedByte();
    row.sample = stream.readUnsignedByte() & 63;
    row.effect = stream.readUnsignedByte();
    row.param = stream.readByte();
  }
}

// A buffer's worth of silent bytes after the samples (a mixed voice reads on past its end until the
// tick is over), then the two mix buffers; the silent loop area follows at the first start.
void DMPlayer::reserveMixBuffers() {
  std::vector<int>& memory = amiga->memory;
  memory.resize(memory.size() + MIX_BYTES, 0);
  buffer1 = static_cast<int>(memory.size());
  memory.resize(memory.size() + MIX_BYTES, 0);
  buffer2 = static_cast<int>(memory.size());
  memory.resize(memory.size() + MIX_BYTES, 0);
  amiga->loopLen = 8;
}

void DMPlayer::readSampleHeaders(ByteStream& stream, int headers, int headerStart, int dataStart,
                                 int dataSize) {
  std::vector<int>& memory = amiga->memory;
  const int silent = static_cast<int>(memory.size());
  for (size_t i = 1; i < samples.size(); ++i) {
    DMSample& s = samples[i];
    if (s.wave < 32) continue;
    const int header = s.wave - 32;
    if (header >= headers) {
      // trackplay: an instrument whose sample header is missing plays the silent area.
      s.pointer = s.loopPtr = silent;
      s.repeat = 2;
      continue;
    }
    stream.position(headerStart + 32 * header);
    // trackplay: offsets are kept inside the sample data, the end at or after the start.
    const auto offset = [&](uint32_t value) { return static_cast<int>(std::min<uint32_t>(value, dataSize)); };
    const int start = offset(stream.readUnsignedInt());
    const int end = std::max(start, offset(stream.readUnsignedInt()));
    int loop = offset(stream.readUnsignedInt());
    s.name = stream.readString(12);
    s.pointer = start;
    s.length = end - start;
    if (loop) {
      loop = std::clamp(loop, start, end);
      s.loop = loop - start;
      s.repeat = s.length - s.loop;
    } else {
      s.loop = 0;
      s.loopPtr = silent;
      s.repeat = 8;
    }
    s.pointer &= ~1;
    s.length &= ~1;
    s.pointer += dataStart;
    if (s.loop) s.loopPtr = s.pointer + s.loop;
    // The hardware plays the first word while the loop is being set up.
    for (int k = 0; k < 2; ++k)
      if (s.pointer + k < silent) memory[static_cast<size_t>(s.pointer + k)] = 0;
  }
}

DMSample& DMPlayer::instrument(int number) {
  const size_t slot = number == 0 ? std::min<size_t>(1, samples.size() - 1) : static_cast<size_t>(number);
  return samples[slot];
}

void DMPlayer::initialize() {
  AmigaPlayer::initialize();
  // trackplay: every playback starts alike: the waveforms and instruments that the last one rewrote
  // are put back as loaded.
  std::vector<int>& memory = amiga->memory;
  std::copy(loadedMemory.begin(), loadedMemory.end(), memory.begin());
  std::fill(memory.begin() + static_cast<long>(loadedMemory.size()), memory.end(), 0);
  samples = loadedSamples;

  if (playSong < 0 || playSong > 7) playSong = 0;
  song2 = nullptr;
  if (version == DIGITALMUG_V2) {
    playSong &= ~1;
    song2 = &songs[static_cast<size_t>(playSong) + 1];
  }
  song1 = &songs[static_cast<size_t>(playSong)];
  speed = (song1->speed & 15) * 17;
  tick = song1->speed;
  trackPos = patternPos = 0;
  patternLen = 64;
  patternEnd = stepEnd = 1;
  numChannels = 4;

  for (size_t v = 0; v < voices.size(); ++v) {
    DMVoice& voice = voices[v];
    voice.channel = v < 4 ? &amiga->channels[v] : nullptr;
    voice.initialize();
    voice.sample = &instrument(0);
    if (!voice.channel) continue;
    AmigaChannel& chan = *voice.channel;
    chan.enabled(0);
    chan.pointer = amiga->loopPtr;
    chan.length = 2;
    chan.period(124);
    chan.volume(0);
  }

  if (version == DIGITALMUG_V2) {
    mixChannel = AmigaChannel(3);
    numChannels = 7;
    AmigaChannel& chan = amiga->channels[3];
    chan.mute = 0;
    chan.period(mixPeriod);
    chan.volume(64);
    std::fill_n(memory.begin() + buffer1, 2 * MIX_BYTES, 0);
    // Digital Mugician quirk: the tick comes just after channel 3 has taken its next buffer, so a
    // buffer is heard from the tick after the one that mixed it. trackplay: channel 3 runs from the
    // start on the buffer the first tick does not fill, its first pass of silence two bytes short of
    // a buffer, so that every later pass begins a few frames before a tick: the buffer mixed then
    // follows it and is never one still playing.
    chan.pointer = buffer2;
    chan.length = MIX_BYTES - 2;
    chan.enabled(1);
    // Digital Mugician quirk: the seven-voice player ticks when channel 3 has played a buffer, a
    // fraction of a frame more than 891 frames at the PAL clock.
    amiga->samplesTick = MIX_BYTES * mixPeriod / amiga->clock;
  }
}

bool DMPlayer::fits(int offset, int count) const {
  return offset >= 0 && count >= 0 &&
         static_cast<int64_t>(offset) + count <= static_cast<int64_t>(amiga->memory.size());
}

int DMPlayer::waveByte(int wave, int position) const {
  const int offset = WAVE_BYTES * wave + position;
  return fits(offset, 1) ? amiga->memory[static_cast<size_t>(offset)] : 0;
}

AmigaChannel& DMPlayer::soundChannel(int v) {
  if (v < 3 || numChannels == 4) return *voices[static_cast<size_t>(v)].channel;
  return mixChannel;
}

// trackplay: pattern numbers beyond the stored patterns read as empty rows.
const AmigaRow& DMPlayer::rowAt(int index) const {
  static const AmigaRow EMPTY;
  return index >= 0 && index < static_cast<int>(patterns.size()) ? patterns[static_cast<size_t>(index)]
                                                                 : EMPTY;
}

// trackplay: positions beyond the song's track entries play no pattern.
AmigaStep DMPlayer::trackEntry(const DMSong& song, int index) const {
  if (index >= 0 && index < static_cast<int>(song.tracks.size()))
    return song.tracks[static_cast<size_t>(index)];
  return AmigaStep{static_cast<int>(patterns.size()), 0};
}

void DMPlayer::process() {
  for (int v = 0; v < numChannels; ++v) readRow(v);
  for (int v = 0; v < numChannels; ++v) sound(v);
  if (numChannels == 7) mix();
  advanceTick();
  for (int v = 0; v < numChannels; ++v) {
    DMVoice& voice = voices[static_cast<size_t>(v)];
    voice.sample->effectDone = 0;
    if (v >= 3 && numChannels == 7) advanceMix(voice);
    if (v < 4) switchOn(*voice.channel);
  }
}

// Starts every channel that a new note switched off. Digital Mugician quirk: the seven-voice player
// switches its channels back on only once the software mix is done, so their notes start some 12 ms
// into the tick (11.5 to 12.4 ms of silence in the replay code's renders, as its work varies).
void DMPlayer::switchOn(AmigaChannel& chan) const {
  if (chan.enabled()) return;
  chan.enabled(1);
  if (numChannels == 7) chan.delay += static_cast<int>(MIX_CLOCKS / amiga->clock);
}

void DMPlayer::readRow(int v) {
  DMVoice& voice = voices[static_cast<size_t>(v)];
  AmigaChannel& chan = soundChannel(v);
  if (stepEnd)
    voice.step =
        v >= 3 && numChannels == 7 ? trackEntry(*song2, trackPos + v - 3) : trackEntry(*song1, trackPos + v);
  const DMSample& s = *voice.sample;
  if (s.wave >= 32) {
    chan.pointer = s.loopPtr;
    chan.length = s.repeat;
  }
  if (patternEnd) {
    const AmigaRow& row = rowAt(voice.step.pattern + patternPos);
    if (row.note) startNote(v, row);
  }
  rowEffect(voice);
}

void DMPlayer::startNote(int v, const AmigaRow& row) {
  DMVoice& voice = voices[static_cast<size_t>(v)];
  AmigaChannel& chan = soundChannel(v);
  if (row.effect != ROW_PORTAMENTO) {
    voice.note = row.note;
    // trackplay: instrument numbers beyond the stored instruments leave the voice's instrument.
    if (row.sample && row.sample < static_cast<int>(samples.size())) voice.sample = &instrument(row.sample);
  }
  DMSample& s = *voice.sample;
  voice.val1 = row.effect < 64 ? FX_NOTE : row.effect - 62;
  voice.val2 = row.param;
  const int k = voice.step.transpose + s.finetune;
  if (voice.val1 == FX_PORTAMENTO) {
    voice.pitch = row.note;
    voice.period = periodAt(k + voice.pitch);
  } else {
    voice.pitch = row.effect;
    if (voice.val1 == FX_NOTE) voice.period = periodAt(k + voice.pitch);
  }
  if (voice.val1 == FX_ARPEGGIO) s.arpeggio = voice.val2 & 7;

  if (voice.val1 != FX_PORTAMENTO) restartSound(voice, chan);
  if (voice.val1 != FX_NO_ENVELOPE && voice.val1 != FX_NO_RESTART && voice.val1 != FX_PORTAMENTO) {
    voice.volumeCtr = 1;
    voice.volumeStep = 0;
  }
  voice.arpeggioStep = 0;
  voice.pitchCtr = s.pitchDelay;
  voice.pitchStep = 0;
  voice.portamento = 0;
}

// Mixed voices start only sampled sounds: their channel record plays nothing.
void DMPlayer::restartSound(DMVoice& voice, AmigaChannel& chan) {
  DMSample& s = *voice.sample;
  if (s.wave >= 32) {
    chan.pointer = s.pointer;
    chan.length = s.length;
    chan.enabled(0);
    voice.mixPtr = s.pointer;
    voice.mixEnd = s.pointer + s.length;
    voice.mixMute = 0;
    return;
  }
  chan.pointer = WAVE_BYTES * s.wave;
  chan.length = s.waveLen;
  if (voice.val1 != FX_WAVE_FOLLOWS) chan.enabled(0);
  // Digital Mugician quirk: in seven-voice play too, a note starts its wave effect from a fresh copy of
  // the first source.
  if (s.effect && voice.val1 != FX_NO_WAVE_RESET && voice.val1 != FX_NO_RESTART) {
    copyWave(s.source1, s.wave);
    s.effectStep = 0;
    voice.effectCtr = s.effectSpeed;
  }
}

void DMPlayer::rowEffect(DMVoice& voice) {
  switch (voice.val1) {
    case FX_PATTERN_LENGTH:
      patternLength(voice);
      break;
    case FX_SPEED:
      setSpeed(voice);
      break;
    case FX_FILTER_ON:
      amiga->filter.active = 1;
      break;
    case FX_FILTER_OFF:
      amiga->filter.active = 0;
      break;
    case FX_SPEED_ONCE:
      speedOnce(voice);
      break;
    default:
      break;
  }
}

void DMPlayer::patternLength(const DMVoice& voice) {
  if (voice.val2 >= 1 && voice.val2 <= 64) patternLen = voice.val2;
}

// Digital Mugician quirk: a negative parameter whose low nibble is 0 sets speed 0, and the rows stop.
void DMPlayer::setSpeed(const DMVoice& voice) {
  if (voice.val2 != 0 && voice.val2 <= 15) speed = (voice.val2 & 15) * 17;
}

void DMPlayer::speedOnce(DMVoice& voice) {
  voice.val1 = 0;
  if ((voice.val2 & 15) && (voice.val2 & 240)) speed = voice.val2;
}

void DMPlayer::sound(int v) {
  DMVoice& voice = voices[static_cast<size_t>(v)];
  DMSample& s = *voice.sample;
  AmigaChannel& chan = soundChannel(v);
  // Digital Mugician quirk: the seven-voice player runs the wave effects as the four-voice one does.
  if (s.wave < 32 && s.effect && !s.effectDone) {
    s.effectDone = 1;
    if (voice.effectCtr > 0) {
      --voice.effectCtr;
    } else {
      voice.effectCtr = s.effectSpeed;
      waveEffect(s);
    }
  }
  volumeEnvelope(voice, chan);
  notePeriod(voice);
  chan.period(voice.finalPeriod);
}

void DMPlayer::volumeEnvelope(DMVoice& voice, AmigaChannel& chan) {
  if (!voice.volumeCtr || --voice.volumeCtr) return;
  const DMSample& s = *voice.sample;
  voice.volumeCtr = s.volumeSpeed;
  voice.volumeStep = (voice.volumeStep + 1) & 127;
  if (voice.volumeStep || s.volumeLoop) {
    // The envelope is stored upside down: -128 is full volume, 127 silence.
    const int b = waveByte(s.volume, voice.volumeStep);
    voice.volume = ((-(b + 129)) & 255) >> 2;
    chan.volume(voice.volume);
  } else {
    voice.volumeCtr = 0;
  }
}

void DMPlayer::notePeriod(DMVoice& voice) {
  const DMSample& s = *voice.sample;
  int n = voice.note;
  if (s.arpeggio) {
    // trackplay: tables beyond the eight stored ones add nothing.
    const int index = 32 * s.arpeggio + voice.arpeggioStep;
    n += index < static_cast<int>(arpeggios.size()) ? arpeggios[static_cast<size_t>(index)] : 0;
    voice.arpeggioStep = (voice.arpeggioStep + 1) & 31;
  }
  const int base = periodAt(n + voice.step.transpose + s.finetune);
  voice.finalPeriod = base;
  if (voice.val1 == FX_NOTE || voice.val1 == FX_PORTAMENTO) portamento(voice, base);
  if (s.pitch) pitchModulation(voice);
}

// Slides by the parameter each tick until the target is passed; from then on the target holds.
void DMPlayer::portamento(DMVoice& voice, int base) {
  const int d = -voice.val2;
  voice.portamento += d;
  voice.finalPeriod += voice.portamento;
  if (voice.val2 &&
      ((d < 0 && voice.finalPeriod <= voice.period) || (d >= 0 && voice.finalPeriod >= voice.period))) {
    voice.portamento = voice.period - base;
    voice.val2 = 0;
  }
}

void DMPlayer::pitchModulation(DMVoice& voice) {
  if (voice.pitchCtr > 0) {
    --voice.pitchCtr;
    return;
  }
  const DMSample& s = *voice.sample;
  const int b = waveByte(s.pitch, voice.pitchStep);
  voice.pitchStep = (voice.pitchStep + 1) & 127;
  if (!voice.pitchStep) voice.pitchStep = s.pitchLoop;
  voice.finalPeriod -= b;
}

// Voices 3 to 6 are summed into the buffer that channel 3 takes at the end of its current pass.
void DMPlayer::mix() {
  std::swap(buffer1, buffer2);
  const int fill = buffer2;
  AmigaChannel& chan = amiga->channels[3];
  chan.pointer = fill;
  mixSum.fill(0);
  for (size_t v = 3; v < voices.size(); ++v) mixVoice(voices[v]);
  int* out = amiga->memory.data() + fill;
  for (int i = 0; i < MIX_BYTES; ++i) out[i] = averages[static_cast<size_t>(mixSum[static_cast<size_t>(i)])];
  chan.length = MIX_BYTES;
  chan.period(mixPeriod);
  chan.volume(64);
}

void DMPlayer::mixVoice(DMVoice& voice) {
  voice.mixStep = 0;
  // The step is 16.16 fixed point with 8 fraction bits: about mixPeriod / finalPeriod source bytes a
  // buffer byte.
  const int64_t p = (256ll * voice.finalPeriod / mixPeriod) & 65535;
  if (voice.finalPeriod < MIN_MIX_PERIOD || p == 0) {
    voice.mixMute = 1;
    voice.mixSpeed = 0;
  } else {
    const int64_t whole = (256 / p) & 255;
    const int64_t rest = ((256 % p) * 256) & 16777215;
    voice.mixSpeed = static_cast<int>((256 * whole + ((rest / p) & 255)) * 256);
  }
  voice.mixVolume = voice.mixMute ? 0 : 256 * voice.volume;

  int64_t step = 0;
  if (voice.mixVolume == 0) {
    // Volume 0 maps every byte to the table's zero.
    for (int& sum : mixSum) sum += volumes[0];
    voice.mixStep = static_cast<int64_t>(voice.mixSpeed) * MIX_BYTES;
    return;
  }
  const int* table = volumes.data() + voice.mixVolume;
  const int* memory = amiga->memory.data();
  const int64_t size = static_cast<int64_t>(amiga->memory.size());
  for (int& sum : mixSum) {
    const int64_t at = voice.mixPtr + (step >> 16);
    sum += table[at >= 0 && at < size ? memory[at] & 255 : 0];
    step += voice.mixSpeed;
  }
  voice.mixStep = step;
}

void DMPlayer::advanceTick() {
  if (--tick != 0) {
    patternEnd = stepEnd = 0;
    return;
  }
  tick = speed & 15;
  // Rows alternate between the lengths of the two nibbles.
  speed = (speed & 15) << 4 | (speed >> 4 & 15);
  patternEnd = 1;
  if (++patternPos == 64 || patternPos == patternLen) {
    patternPos = 0;
    stepEnd = 1;
    trackPos += 4;
    // trackplay: at or beyond the end, so that a song of no positions, or one whose loop lies past its
    // end, still comes round.
    if (trackPos >= song1->length) {
      trackPos = song1->loopStep;
      amiga->complete(1);
    }
  }
}

// The read position moves on by whole bytes only: the fraction of the tick's step is dropped.
void DMPlayer::advanceMix(DMVoice& voice) {
  const DMSample& s = *voice.sample;
  int64_t ptr = voice.mixPtr + (voice.mixStep >> 16);
  if (ptr >= voice.mixEnd) {
    if (s.loop) {
      ptr -= s.repeat;
    } else {
      ptr = 0;
      voice.mixMute = 1;
    }
  }
  // trackplay: a voice that has run off chip memory falls silent rather than count on.
  if (ptr < 0 || ptr > static_cast<int64_t>(amiga->memory.size())) {
    ptr = 0;
    voice.mixMute = 1;
  }
  voice.mixPtr = static_cast<int>(ptr);
}

void DMPlayer::copyWave(int from, int to) {
  const int source = WAVE_BYTES * from, target = WAVE_BYTES * to;
  if (!fits(source, WAVE_BYTES) || !fits(target, WAVE_BYTES)) return;
  int* memory = amiga->memory.data();
  std::copy_n(memory + source, WAVE_BYTES, memory + target);
}

// Reshapes the instrument's waveform in place. trackplay: an effect whose waveforms do not lie wholly
// in chip memory does nothing.
void DMPlayer::waveEffect(DMSample& s) {
  const int span = std::max(WAVE_BYTES, s.waveLen);
  const int p = WAVE_BYTES * s.wave;
  if (!fits(p, span)) return;
  int* memory = amiga->memory.data();
  int* w = memory + p;
  const int src1 = WAVE_BYTES * s.source1, src2 = WAVE_BYTES * s.source2;
  const int* a = fits(src1, span) ? memory + src1 : nullptr;
  const int* b = fits(src2, span) ? memory + src2 : nullptr;
  switch (s.effect) {
    case WAVE_AVERAGE:
      average(w);
      break;
    case WAVE_MIX:
      if (a && b) mixWaves(s, w, a, b);
      break;
    case WAVE_ROTATE_LEFT:
      rotateLeft(w);
      break;
    case WAVE_ROTATE_RIGHT:
      rotateRight(w);
      break;
    case WAVE_DOUBLE:
      doubleFrequency(w);
      break;
    case WAVE_STRETCH:
      stretch(w);
      break;
    case WAVE_NEGATE:
      negate(s, w, span);
      break;
    case WAVE_WARP:
      if (b) warp(s, w, b);
      break;
    case WAVE_ADD:
      if (b) add(s, w, b);
      break;
    case WAVE_FILTER:
      filter(w);
      break;
    case WAVE_MORPH:
      if (a && b) morph(s, w, a, b, 128, 6);
      break;
    case WAVE_MORPH_FAST:
      if (a && b) morph(s, w, a, b, 32, 4);
      break;
    case WAVE_SMOOTH:
      smooth(w);
      break;
    case WAVE_NEGATE_PAIR:
      negatePair(s, w, span);
      break;
    case WAVE_AVERAGE_DOUBLE:
      averageDouble(s, w);
      break;
    default:
      break;
  }
}

}  // namespace trackplay
