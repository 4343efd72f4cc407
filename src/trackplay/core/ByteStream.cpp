/*
 * Moves integers, strings and raw bytes in and out of one growable buffer, in the byte order
 * endian holds at the time of the call. Reads go through take(), which throws before the position
 * moves if too few bytes remain; writes go through grow(), which overwrites from the position
 * onwards. Both share that position, so a stream just written must be rewound before it is read
 * back.
 */
#include "trackplay/core/ByteStream.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace trackplay {

bool ByteStream::readFile(const std::string& path) {
  clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg() gives -1 on failure; the upper limit keeps the size within the int that length() and
  // the position use.
  if (size < 0 || size > 0x7fffffff) return false;
  in.seekg(0, std::ios::beg);
  data.resize(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) {
    clear();
    return false;
  }
  return true;
}

uint16_t ByteStream::readUnsignedShort() {
  const uint8_t* p = take(2);
  return endian == Endian::Big ? static_cast<uint16_t>(p[0] << 8 | p[1])
                               : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t ByteStream::readUnsignedInt() {
  const uint8_t* p = take(4);
  if (endian == Endian::Big) return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

std::string ByteStream::readString(int n) {
  if (n <= 0) return {};
  const char* p = reinterpret_cast<const char*>(take(n));
  // A field filled to its last byte has no zero, so n bounds the search.
  return std::string(p, strnlen(p, static_cast<size_t>(n)));
}

void ByteStream::readBytes(uint8_t* out, int n) {
  if (n <= 0) return;
  std::memcpy(out, take(n), static_cast<size_t>(n));
}

// With 3 bytes held and pos 2, grow(4) lengthens the data to 6 and returns the address of byte 2.
// The pointer holds only until the data are next resized.
uint8_t* ByteStream::grow(int n) {
  const size_t end = static_cast<size_t>(pos) + static_cast<size_t>(n);
  if (end > data.size()) data.resize(end);
  uint8_t* p = data.data() + pos;
  pos += n;
  return p;
}

void ByteStream::writeByte(int value) { grow(1)[0] = static_cast<uint8_t>(value); }

void ByteStream::writeShort(int value) {
  uint8_t* p = grow(2);
  const auto v = static_cast<uint16_t>(value);
  if (endian == Endian::Big) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
  } else {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
}

void ByteStream::writeInt(uint32_t value) {
  uint8_t* p = grow(4);
  for (int i = 0; i < 4; ++i) {
    const int shift = endian == Endian::Big ? 24 - 8 * i : 8 * i;
    p[i] = static_cast<uint8_t>(value >> shift);
  }
}

void ByteStream::writeString(const std::string& text) {
  writeBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

void ByteStream::writeBytes(const uint8_t* bytes, int n) {
  if (n <= 0) return;
  std::memcpy(grow(n), bytes, static_cast<size_t>(n));
}

}  // namespace trackplay
