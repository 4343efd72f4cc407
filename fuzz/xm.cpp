// Loads arbitrary bytes as an XM module and renders a few seconds of whatever loads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "trackplay/fasttracker/F2Player.h"

using namespace trackplay;

namespace {
constexpr long long RENDER_FRAMES = 3LL * OUTPUT_RATE;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  F2Player player(std::make_shared<Soundblaster>());
  ByteStream stream(std::vector<uint8_t>(data, data + size), Endian::Little);
  try {
    if (!player.load(stream)) return 0;
  } catch (const std::runtime_error&) {
    return 0;  // end of data, or a bad archive (load unzips what looks like one): a clean refusal
  }
  // The loader never reads the first byte (the ID text); let it pick the mixer path.
  player.quality = size > 0 && (data[0] & 1);
  auto output = std::make_shared<OfflineOutput>();
  player.play(output);
  while (output->isRunning() && output->framesRendered() < RENDER_FRAMES) output->pull();
  player.stop();
  return 0;
}
