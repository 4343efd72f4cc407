#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace trackplay {

enum class Endian { Big, Little };

// Raised by every read that would run past the end of the data.
class EndOfDataError : public std::runtime_error {
 public:
  static constexpr int CODE = 1;
  EndOfDataError() : std::runtime_error("end of data") {}
  int code() const { return CODE; }
};

// A byte buffer with a read/write position and a selectable byte order. Loaders read modules from it;
// the WAV capture and unzipped entries are written into it.
class ByteStream {
 public:
  ByteStream() = default;
  explicit ByteStream(std::vector<uint8_t> bytes, Endian order = Endian::Big)
      : data(std::move(bytes)), endian(order) {}

  // Reads a whole file; returns false (and leaves the stream empty) if it cannot be read.
  bool readFile(const std::string& path);

  int length() const { return static_cast<int>(data.size()); }
  int position() const { return pos; }
  // Positions beyond the end are allowed; the next read then fails.
  void position(int value) { pos = value < 0 ? 0 : value; }
  int bytesAvailable() const { return pos < length() ? length() - pos : 0; }

  int8_t readByte() { return static_cast<int8_t>(take(1)[0]); }
  uint8_t readUnsignedByte() { return take(1)[0]; }
  int16_t readShort() { return static_cast<int16_t>(readUnsignedShort()); }
  uint16_t readUnsignedShort();
  int32_t readInt() { return static_cast<int32_t>(readUnsignedInt()); }
  uint32_t readUnsignedInt();
  // A fixed field of n bytes: consumes all n and yields the characters before the first zero byte.
  std::string readString(int n);
  // Copies n bytes into out (n bytes must be available).
  void readBytes(uint8_t* out, int n);

  void writeByte(int value);
  void writeShort(int value);
  void writeInt(uint32_t value);
  void writeString(const std::string& text);
  void writeBytes(const uint8_t* bytes, int n);

  // Drops all bytes and rewinds.
  void clear() {
    data.clear();
    pos = 0;
  }

  std::vector<uint8_t> data;
  Endian endian = Endian::Big;

 private:
  const uint8_t* take(int n) {
    if (n > bytesAvailable()) throw EndOfDataError();
    const uint8_t* p = data.data() + pos;
    pos += n;
    return p;
  }
  uint8_t* grow(int n);

  int pos = 0;
};

}  // namespace trackplay
