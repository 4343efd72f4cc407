#include "trackplay/api/BlockSource.h"

namespace trackplay::api {

void BlockSource::start(double) {
  running = true;
  player.record = 1;
}

void BlockSource::reserve(int frames) {
  block.reserveFrames(frames);
  player.hardware->wave.data.reserve(static_cast<size_t>(frames) * 4);
}

int BlockSource::pull() {
  drop();
  if (!running || !request(block)) return 0;
  if (block.frames() < LAST_BLOCK_FRAMES) {
    // The last block: the player stops itself, so that its next play starts the song again.
    running = false;
    reportEnd();
  }
  return block.frames();
}

void BlockSource::drop() {
  block.clear();
  player.hardware->wave.clear();
  cursor = 0;
}

}  // namespace trackplay::api
