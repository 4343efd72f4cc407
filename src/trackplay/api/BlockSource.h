#pragma once

#include <cstdint>

#include "trackplay/core/AudioOutput.h"
#include "trackplay/core/CorePlayer.h"

namespace trackplay::api {

// The output a Module's player plays into. It asks the engine for a block only when the reader has
// taken every frame of the one before, and keeps each block as floats and, while the reader takes
// 16-bit values, as the 16-bit values of the player's capture: the engine's own conversion, so that
// 16-bit reads equal a WAV capture bit for bit. A block made without them gets them from its floats
// when the reader turns to 16-bit values within it. Once the storage has grown to a block's size
// (reserve), pulling allocates nothing.
class BlockSource final : public AudioOutput {
 public:
  explicit BlockSource(CorePlayer& player) : player(player) {}

  void start(double) override;
  void stop() override { running = false; }
  double positionMs() const override { return 0; }

  // Sizes the storage for blocks of the mixer's size.
  void reserve(int frames);
  // Frames of the current block the reader has not taken.
  int left() const { return block.frames() - cursor; }
  // Replaces the current block by the engine's next one and returns its frames: 0 once the song has
  // ended (the player has then stopped itself).
  int pull();
  // Whether the reader takes 16-bit values: the engine's blocks carry them from the next one on, and
  // the current block gets them now if it lacks them. Until the first float read they are made.
  void sixteenBit(bool wanted);
  // The first frame not taken: two floats, and four bytes (little-endian 16-bit values, left first)
  // where the block has them (null otherwise).
  float* floats() { return frameData() + 2 * cursor; }
  uint8_t* pcm() { return hasPcm() ? player.hardware->wave.data.data() + 4 * cursor : nullptr; }
  void take(int frames) { cursor += frames; }
  // Forgets the rest of the current block, before the player starts again.
  void drop();

 private:
  float* frameData() { return const_cast<float*>(block.data()); }
  bool hasPcm() const { return player.hardware->wave.length() == 4 * block.frames(); }

  CorePlayer& player;
  AudioBlock block;
  int cursor = 0;
  bool running = false;
  bool sixteenBitWanted = true;
};

}  // namespace trackplay::api
