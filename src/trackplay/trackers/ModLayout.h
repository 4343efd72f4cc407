#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "trackplay/core/AmigaRecords.h"
#include "trackplay/core/ByteStream.h"

namespace trackplay {

// One sample header of the 31-sample layout, lengths and loop converted from words to bytes.
struct ModHeader {
  std::string name;
  int length = 0;    // 0: an empty slot
  int finetune = 0;  // the whole byte as stored
  int volume = 0;
  int loop = 0;
  int repeat = 0;

  // Name, length, volume and loop of a replayer's sample, which starts at pointer in chip memory.
  void copyTo(AmigaSample& sample, int pointer) const;
};

// The 31-sample module layout shared by ProTracker, NoiseTracker and His Master's NoiseTracker: title,
// 31 sample headers, song length, a second byte, the order list, the tag and 1024-byte patterns.
struct ModLayout {
  static constexpr int MIN_LENGTH = 2150;
  static constexpr int TAG_OFFSET = 1080;
  static constexpr int PATTERNS_OFFSET = 1084;
  static constexpr int HEADER_OFFSET = 20;
  static constexpr int HEADER_SIZE = 30;
  static constexpr int CELLS_PER_PATTERN = 256;

  // Everything before the patterns of a stream long enough for the layout whose tag is one of tags,
  // with the stream left at the first pattern; nothing for any other stream.
  static std::optional<ModLayout> read(ByteStream& stream, std::initializer_list<std::string_view> tags);
  // Patterns stored in the file: one more than the highest number in all 128 order entries.
  int patternCount() const;

  std::string tag;
  std::string title;
  std::array<ModHeader, 31> headers;
  int length = 0;
  int second = 0;  // the byte after the song length: a restart position for some trackers
  std::array<int, 128> order{};
};

// A cell: the period in 12 bits, the sample number split over the word's top and middle nibbles.
AmigaRow decodeCell(uint32_t c);

// Raises end of data before anything is allocated for cells that the stream cannot hold.
void requireCells(ByteStream& stream, int cells);

}  // namespace trackplay
