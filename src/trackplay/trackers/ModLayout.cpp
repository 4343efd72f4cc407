#include "trackplay/trackers/ModLayout.h"

#include <algorithm>

namespace trackplay {

std::string ModLayout::tag(ByteStream& stream) {
  if (stream.length() < MIN_LENGTH) return {};
  stream.position(TAG_OFFSET);
  return stream.readString(4);
}

void ModLayout::read(ByteStream& stream) {
  stream.position(0);
  title = stream.readString(20);
  for (ModHeader& header : headers) {
    header.name = stream.readString(22);
    header.length = stream.readUnsignedShort() * 2;
    header.finetune = stream.readUnsignedByte();
    header.volume = stream.readUnsignedByte();
    header.loop = stream.readUnsignedShort() * 2;
    header.repeat = stream.readUnsignedShort() * 2;
  }
  length = stream.readUnsignedByte();
  second = stream.readUnsignedByte();
  for (int& entry : order) entry = stream.readUnsignedByte();
  stream.position(PATTERNS_OFFSET);
}

int ModLayout::patternCount() const { return *std::max_element(order.begin(), order.end()) + 1; }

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
