#pragma once

// Wraps bytes into a one-entry ZIP archive with the stored method, as archivers write it.
#include <string>

#include "trackplay/core/ByteStream.h"

namespace trackplay::testing {

inline ByteStream storedZip(const ByteStream& content, const std::string& name = "song.mod") {
  ByteStream z({}, Endian::Little);
  const auto size = static_cast<uint32_t>(content.length());
  auto common = [&] {
    z.writeShort(10);  // version needed
    z.writeShort(0);   // flags
    z.writeShort(0);   // method: stored
    z.writeInt(0);     // time and date
    z.writeInt(0);     // crc (never checked)
    z.writeInt(size);
    z.writeInt(size);
    z.writeShort(static_cast<int>(name.size()));
    z.writeShort(0);  // extra
  };
  z.writeInt(0x04034B50);
  common();
  z.writeString(name);
  z.writeBytes(content.data.data(), content.length());
  const auto central = static_cast<uint32_t>(z.length());
  z.writeInt(0x02014B50);
  z.writeShort(20);  // made by
  common();
  z.writeShort(0);  // comment
  z.writeShort(0);  // disk
  z.writeShort(0);  // internal attributes
  z.writeInt(0);    // external attributes
  z.writeInt(0);    // local header offset
  z.writeString(name);
  const auto centralSize = static_cast<uint32_t>(z.length()) - central;
  z.writeInt(0x06054B50);
  z.writeShort(0);
  z.writeShort(0);
  z.writeShort(1);
  z.writeShort(1);
  z.writeInt(centralSize);
  z.writeInt(central);
  z.writeShort(0);
  z.position(0);
  return z;
}

}  // namespace trackplay::testing
