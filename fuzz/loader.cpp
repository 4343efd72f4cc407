// Arbitrary bytes through format detection, then a few seconds of whatever was accepted.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "trackplay/FileLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trackplay::ByteStream bytes(std::vector<uint8_t>(data, data + size));
  trackplay::FileLoader loader;
  std::shared_ptr<trackplay::CorePlayer> player;
  try {
    player = loader.load(bytes);
  } catch (const std::runtime_error&) {
    return 0;  // end of data, or a bad archive: a clean refusal
  }
  if (!player) return 0;
  loader.tracker();
  auto output = std::make_shared<trackplay::OfflineOutput>();
  player->play(output);
  for (int i = 0; i < 16 && output->isRunning(); ++i) output->pull();
  return 0;
}
