#include "trackplay/zip/Inflater.h"

#include <array>

#include "trackplay/zip/ZipFile.h"

namespace trackplay {

namespace {

constexpr int MAX_LITERAL_LENGTH_CODES = 286;
constexpr int MAX_DISTANCE_CODES = 30;
constexpr int FIXED_LITERAL_LENGTH_CODES = 288;
constexpr int CODE_LENGTH_CODES = 19;
constexpr int END_OF_BLOCK = 256;

// Base lengths and extra bits of the length symbols 257..285.
constexpr std::array<int, 29> LENG = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> LEXT = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Base distances and extra bits of the distance symbols 0..29.
constexpr std::array<int, 30> DIST = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                      33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> DEXT = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block sends the lengths of the code-length code.
constexpr std::array<int, CODE_LENGTH_CODES> ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// A code that may be incomplete only when it codes a single symbol (a stream with one distance, say).
bool usable(int result, const Huffman& code, int n) {
  return result == 0 || (result > 0 && n - code.count[0] == 1);
}

}  // namespace

Inflater::Inflater() {
  std::array<int, FIXED_LITERAL_LENGTH_CODES> lengths{};
  for (int symbol = 0; symbol < FIXED_LITERAL_LENGTH_CODES; ++symbol) {
    lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
  }
  flencode.construct(lengths.data(), FIXED_LITERAL_LENGTH_CODES);
  lengths.fill(5);
  fdiscode.construct(lengths.data(), MAX_DISTANCE_CODES);
}

void Inflater::input(ByteStream bytes) {
  source = std::move(bytes);
  source.endian = ZipFile::ENDIAN;
  source.position(0);
  output = ByteStream({}, ZipFile::ENDIAN);
  inpcnt = 0;
  bitbuf = 0;
  bitcnt = 0;
}

int Inflater::inflate() {
  bool last = false;
  while (!last) {
    last = bits(1) != 0;
    int result = -1;
    switch (bits(2)) {
      case 0:
        result = stored();
        break;
      case 1:
        result = fixed();
        break;
      case 2:
        result = dynamic();
        break;
    }
    if (result != 0) throw InflateError(InflateError::INVALID_BLOCK);
  }
  output.position(0);
  return 0;
}

int Inflater::bits(int n) {
  uint32_t value = bitbuf;
  while (bitcnt < n) {
    if (inpcnt == source.length()) throw InflateError(InflateError::UNTERMINATED);
    value |= static_cast<uint32_t>(source.data[inpcnt++]) << bitcnt;
    bitcnt += 8;
  }
  bitbuf = value >> n;
  bitcnt -= n;
  return static_cast<int>(value & ((1u << n) - 1));
}

// Codes arrive most significant bit first, so the code grows one bit at a time while `first` tracks the
// first canonical code of the current length; a code belongs to this length when it falls within
// count[len] codes of `first`. Bits are taken from bitbuf, then from whole input bytes.
int Inflater::decode(const Huffman& huffman) {
  int code = 0;
  int first = 0;
  int index = 0;
  int len = 1;
  uint32_t buffer = bitbuf;
  int available = bitcnt;
  while (true) {
    for (; available > 0; --available) {
      code |= static_cast<int>(buffer & 1);
      buffer >>= 1;
      const int count = huffman.count[len];
      if (code - first < count) {
        bitbuf = buffer;
        bitcnt = (bitcnt - len) & 7;
        return huffman.symbol[index + code - first];
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
      ++len;
    }
    available = Huffman::MAX_BITS + 1 - len;
    if (available == 0) return -1;
    if (inpcnt == source.length()) throw InflateError(InflateError::UNTERMINATED);
    buffer = source.data[inpcnt++];
    if (available > 8) available = 8;
  }
}

int Inflater::stored() {
  bitbuf = 0;
  bitcnt = 0;
  if (source.length() - inpcnt < 4) throw InflateError(InflateError::UNTERMINATED);
  const uint8_t* header = source.data.data() + inpcnt;
  if (header[2] != (~header[0] & 0xFF) || header[3] != (~header[1] & 0xFF)) {
    throw InflateError(InflateError::STORED_LENGTH);
  }
  const int length = header[0] | header[1] << 8;
  inpcnt += 4;
  if (source.length() - inpcnt < length) throw InflateError(InflateError::UNTERMINATED);
  makeRoom(length);
  const auto from = source.data.begin() + inpcnt;
  output.data.insert(output.data.end(), from, from + length);
  inpcnt += length;
  return 0;
}

int Inflater::fixed() { return codes(flencode, fdiscode); }

int Inflater::dynamic() {
  const int nlen = bits(5) + 257;
  const int ndist = bits(5) + 1;
  const int ncode = bits(4) + 4;
  if (nlen > MAX_LITERAL_LENGTH_CODES || ndist > MAX_DISTANCE_CODES) {
    throw InflateError(InflateError::TOO_MANY_CODES);
  }

  std::array<int, MAX_LITERAL_LENGTH_CODES + MAX_DISTANCE_CODES> lengths{};
  for (int i = 0; i < ncode; ++i) lengths[ORDER[i]] = bits(3);
  if (dlencode.construct(lengths.data(), CODE_LENGTH_CODES) != 0) {
    throw InflateError(InflateError::CODE_LENGTHS_INCOMPLETE);
  }
  if (readLengths(lengths.data(), nlen + ndist) != 0) return -1;

  if (!usable(dlencode.construct(lengths.data(), nlen), dlencode, nlen)) {
    throw InflateError(InflateError::INVALID_LITERAL_LENGTHS);
  }
  if (!usable(ddiscode.construct(lengths.data() + nlen, ndist), ddiscode, ndist)) {
    throw InflateError(InflateError::INVALID_DISTANCE_LENGTHS);
  }
  return codes(dlencode, ddiscode);
}

// Reads the literal/length and distance lengths as one list with the code-length code in dlencode, so a
// repeat may run on from the one into the other.
int Inflater::readLengths(int* lengths, int n) {
  int index = 0;
  while (index < n) {
    const int symbol = decode(dlencode);
    if (symbol < 0) return symbol;
    if (symbol < 16) {
      lengths[index++] = symbol;
      continue;
    }
    int length = 0;
    int repeat;
    if (symbol == 16) {
      if (index == 0) throw InflateError(InflateError::REPEAT_WITHOUT_FIRST);
      length = lengths[index - 1];
      repeat = 3 + bits(2);
    } else if (symbol == 17) {
      repeat = 3 + bits(3);
    } else {
      repeat = 11 + bits(7);
    }
    if (index + repeat > n) throw InflateError(InflateError::REPEAT_TOO_LONG);
    while (repeat-- > 0) lengths[index++] = length;
  }
  return 0;
}

int Inflater::codes(const Huffman& lencode, const Huffman& discode) {
  while (true) {
    int symbol = decode(lencode);
    if (symbol < 0) return symbol;
    if (symbol < END_OF_BLOCK) {
      put(static_cast<uint8_t>(symbol));
    } else if (symbol == END_OF_BLOCK) {
      return 0;
    } else {
      symbol -= END_OF_BLOCK + 1;
      if (symbol >= static_cast<int>(LENG.size())) throw InflateError(InflateError::INVALID_CODE);
      const int length = LENG[symbol] + bits(LEXT[symbol]);
      symbol = decode(discode);
      if (symbol < 0) return symbol;
      const int distance = DIST[symbol] + bits(DEXT[symbol]);
      if (distance > output.length()) throw InflateError(InflateError::DISTANCE_TOO_FAR);
      copy(distance, length);
    }
  }
}

void Inflater::put(uint8_t byte) {
  makeRoom(1);
  output.data.push_back(byte);
}

// Byte by byte, so that a copy overlapping its own output repeats what it has just written.
void Inflater::copy(int distance, int length) {
  makeRoom(length);
  std::vector<uint8_t>& out = output.data;
  for (int i = 0; i < length; ++i) {
    const uint8_t byte = out[out.size() - distance];
    out.push_back(byte);
  }
}

void Inflater::makeRoom(int n) const {
  if (n > outputLimit - output.length()) throw InflateError(InflateError::OUTPUT_TOO_LARGE);
}

}  // namespace trackplay
