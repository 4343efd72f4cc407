// Feeds arbitrary bytes to the inflate decoder as one raw DEFLATE stream.
#include <cstddef>
#include <cstdint>

#include "trackplay/zip/Inflater.h"

namespace {

// The default bound is tested elsewhere; a lower one keeps each input quick.
constexpr int OUTPUT_LIMIT = 16 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trackplay;
  Inflater inflater;
  inflater.outputLimit = OUTPUT_LIMIT;
  inflater.input(ByteStream(std::vector<uint8_t>(data, data + size)));
  try {
    inflater.inflate();
  } catch (const InflateError&) {
  }
  return 0;
}
