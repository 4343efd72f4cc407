/*
 * Decodes single fields of a module from the whole byte vector, with no parsed state kept between
 * calls. Offsets go through at(), so one past the end throws instead of reading stray memory. The
 * wider big-endian reads build on the byte read, and the header, cell and sample data lookups
 * build on those.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Reads a written module back by the byte offsets of the 31-sample layout, independently of the encoder.
namespace composer::testing {

inline int byteAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) { return bytes.at(offset); }

inline int wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return byteAt(bytes, offset) << 8 | byteAt(bytes, offset + 1);
}

inline std::uint32_t longAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(wordAt(bytes, offset)) << 16 |
         static_cast<std::uint32_t>(wordAt(bytes, offset + 2));
}

inline std::string textAt(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size && bytes.at(offset + i) != 0; ++i)
    text += static_cast<char>(bytes[offset + i]);
  return text;
}

// Lengths and loop bounds stay in two-byte words as stored, so callers double them to get bytes.
struct SampleHeader {
  std::string name;
  int lengthWords, finetune, volume, loopStartWords, loopLengthWords;
};

inline SampleHeader sampleHeader(const std::vector<std::uint8_t>& bytes, int sample) {
  // Samples are numbered from 1 with 30 bytes each: sample 17 starts at 20 + 16 * 30 = 500.
  const std::size_t at = 20 + (sample - 1) * 30;
  return {textAt(bytes, at, 22),  wordAt(bytes, at + 22), byteAt(bytes, at + 24),
          byteAt(bytes, at + 25), wordAt(bytes, at + 26), wordAt(bytes, at + 28)};
}

inline int songLength(const std::vector<std::uint8_t>& bytes) { return byteAt(bytes, 950); }
inline int orderAt(const std::vector<std::uint8_t>& bytes, int position) {
  return byteAt(bytes, 952 + position);
}
inline std::string tag(const std::vector<std::uint8_t>& bytes) { return textAt(bytes, 1080, 4); }

// One more than the highest pattern number of all 128 order entries.
inline int patternCount(const std::vector<std::uint8_t>& bytes) {
  int highest = 0;
  for (int position = 0; position < 128; ++position) highest = std::max(highest, orderAt(bytes, position));
  return highest + 1;
}

struct Cell {
  int sample, period, effect, param;
};

inline Cell cellAt(const std::vector<std::uint8_t>& bytes, int pattern, int row, int channel) {
  const std::uint32_t c = longAt(bytes, 1084 + pattern * 1024 + row * 16 + channel * 4);
  // The sample number is split over two nibbles: 17 is 0x11, read as 0x10 from the top and 0x01
  // from bits 12 to 15.
  return {static_cast<int>(((c >> 24) & 0xF0) | ((c >> 12) & 0x0F)), static_cast<int>((c >> 16) & 0xFFF),
          static_cast<int>((c >> 8) & 0x0F), static_cast<int>(c & 0xFF)};
}

inline std::size_t sampleDataOffset(const std::vector<std::uint8_t>& bytes, int sample) {
  // Sample data has no stored offset; it follows the last pattern, so a wrong order entry would
  // shift every result.
  std::size_t offset = 1084 + static_cast<std::size_t>(patternCount(bytes)) * 1024;
  for (int s = 1; s < sample; ++s) offset += sampleHeader(bytes, s).lengthWords * 2;
  return offset;
}

}  // namespace composer::testing
