#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trackplay/core/ByteStream.h"

namespace trackplay::platform {

// A file compiled into the program (the build writes its bytes as an array). Every use hands out a fresh
// copy, so whoever reads or rewrites the bytes never disturbs the next user.
class EmbeddedAsset {
 public:
  constexpr EmbeddedAsset(const unsigned char* data, size_t size) : bytes(data), count(size) {}

  size_t size() const { return count; }
  std::vector<uint8_t> copy() const { return std::vector<uint8_t>(bytes, bytes + count); }
  ByteStream stream() const { return ByteStream(copy()); }

 private:
  const unsigned char* bytes;
  size_t count;
};

}  // namespace trackplay::platform
