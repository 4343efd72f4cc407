/*
 * Compresses a whole buffer with a single deflate call under settings each test can choose, and
 * computes the CRC-32 of a buffer.
 */
#pragma once

// The tests' reference encoder: zlib writing raw DEFLATE streams (no zlib wrapper), which our decoder
// must read back exactly.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace trackplay::test {

struct DeflateSettings {
  int level = Z_DEFAULT_COMPRESSION;
  int strategy = Z_DEFAULT_STRATEGY;
  int windowBits = 15;
  int memLevel = 8;
};

inline std::vector<uint8_t> deflateRaw(const std::vector<uint8_t>& data, DeflateSettings settings = {}) {
  z_stream z{};
  // zlib takes negative window bits as the request for raw output, so 15 is passed as -15.
  if (deflateInit2(&z, settings.level, Z_DEFLATED, -settings.windowBits, settings.memLevel,
                   settings.strategy) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // The bound depends on the settings, so it is asked after deflateInit2. With that much room one
  // Z_FINISH call can end the stream.
  std::vector<uint8_t> out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Freed before the result is checked, so the throw below does not leak zlib's state.
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

inline uint32_t crc32Of(const std::vector<uint8_t>& data) {
  return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

}  // namespace trackplay::test
