/*
 * Reads the part of a 31-sample module before its patterns and unpacks pattern cells. read checks
 * length and tag before anything else, then goes through the fields in file order and leaves the
 * stream at the first pattern. From there the players check the remaining length and decode cell
 * by cell.
 */
#include "trackplay/trackers/ModLayout.h"

#include <algorithm>

namespace trackplay {

void ModHeader::copyTo(AmigaSample& sample, int start) const {
  sample.name = name;
  sample.length = length;
  sample.volume = volume;
  sample.loop = loop;
  sample.repeat = repeat;
  sample.pointer = start;
}

std::optional<ModLayout> ModLayout::read(ByteStream& stream, std::initializer_list<std::string_view> tags) {
  if (stream.length() < MIN_LENGTH) return std::nullopt;
  ModLayout layout;
  stream.position(TAG_OFFSET);
  layout.tag = stream.readString(4);
  if (std::find(tags.begin(), tags.end(), layout.tag) == tags.end()) return std::nullopt;
  stream.position(0);
  layout.title = stream.readString(20);
  for (ModHeader& header : layout.headers) {
    header.name = stream.readString(22);
    header.length = stream.readUnsignedShort() * 2;
    header.finetune = stream.readUnsignedByte();
    header.volume = stream.readUnsignedByte();
    header.loop = stream.readUnsignedShort() * 2;
    header.repeat = stream.readUnsignedShort() * 2;
  }
  layout.length = stream.readUnsignedByte();
  layout.second = stream.readUnsignedByte();
  for (int& entry : layout.order) entry = stream.readUnsignedByte();
  // 20 + 31 x 30 + 2 + 128 = 1080 bytes are read by now, so this steps over the 4-byte tag.
  stream.position(PATTERNS_OFFSET);
  return layout;
}

int ModLayout::patternCount() const { return *std::max_element(order.begin(), order.end()) + 1; }

// 0x11AC2C20 gives period 0x1AC = 428, sample 0x10 + 2 = 18, effect 12 and parameter 32.
AmigaRow decodeCell(uint32_t c) {
  AmigaRow row;
  row.note = static_cast<int>(c >> 16 & 0xFFF);
  row.sample = static_cast<int>((c >> 24 & 0xF0) | (c >> 12 & 0x0F));
  row.effect = static_cast<int>(c >> 8 & 0x0F);
  row.param = static_cast<int>(c & 0xFF);
  return row;
}

void requireCells(ByteStream& stream, int cells) {
  if (stream.bytesAvailable() < cells * 4) throw EndOfDataError();
}

}  // namespace trackplay
