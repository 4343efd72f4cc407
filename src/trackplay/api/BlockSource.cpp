#include "trackplay/api/BlockSource.h"

#include "trackplay/core/StereoFrame.h"

namespace trackplay::api {

void BlockSource::start(double) {
  running = true;
  player.record = sixteenBitWanted ? 1 : 0;
}

void BlockSource::sixteenBit(bool wanted) {
  sixteenBitWanted = wanted;
  player.record = wanted ? 1 : 0;
  if (!wanted || hasPcm()) return;
  // The floats are the engine's values rounded to floats; their 16-bit values follow the same rule.
  ByteStream& wave = player.hardware->wave;
  wave.data.resize(static_cast<size_t>(block.frames()) * 4);
  const float* from = block.data();
  for (int i = cursor; i < block.frames(); ++i)
    StereoFrame::load(Sample{from[2 * i], from[2 * i + 1]}).storePcm(wave.data.data() + 4 * i);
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
