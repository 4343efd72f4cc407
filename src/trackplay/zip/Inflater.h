#pragma once

#include <cstdint>

#include "trackplay/core/ByteStream.h"
#include "trackplay/zip/Huffman.h"
#include "trackplay/zip/InflateError.h"

namespace trackplay {

// Decodes one raw DEFLATE stream held whole in memory. Small and simple rather than fast: codes are
// matched bit by bit against the canonical counts, with no lookup tables. One instance serves one stream.
class Inflater {
 public:
  // Far above any real module, yet it keeps a few kilobytes of archive from demanding gigabytes.
  static constexpr int DEFAULT_OUTPUT_LIMIT = 256 << 20;

  Inflater();

  // Takes the compressed bytes and starts a new, empty output.
  void input(ByteStream bytes);
  // Decodes every block up to the one marked last; bytes after it are ignored. Returns 0.
  // Throws InflateError, including OUTPUT_TOO_LARGE when the output would pass outputLimit.
  int inflate();

  // The decoded bytes, little-endian, at position 0 after inflate.
  ByteStream output;
  // Most bytes inflate may produce.
  int outputLimit = DEFAULT_OUTPUT_LIMIT;

 private:
  int bits(int n);
  int decode(const Huffman& code);
  // Each block returns 0 when it ended well, or a negative value when a code matched nothing.
  int stored();
  int fixed();
  int dynamic();
  int codes(const Huffman& lencode, const Huffman& discode);
  int readLengths(int* lengths, int n);
  void put(uint8_t byte);
  void copy(int distance, int length);
  void makeRoom(int n) const;

  ByteStream source;
  int inpcnt = 0;       // input bytes consumed
  uint32_t bitbuf = 0;  // bits fetched but not used yet, the next one lowest
  int bitcnt = 0;

  Huffman flencode{288};
  Huffman fdiscode{30};
  Huffman dlencode{286};
  Huffman ddiscode{30};
};

}  // namespace trackplay
