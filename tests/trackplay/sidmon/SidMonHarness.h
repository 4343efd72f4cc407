#pragma once

// Drives a loaded SidMon replayer tick by tick, or renders it whole.
#include <memory>
#include <vector>

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AudioOutput.h"
#include "trackplay/core/CorePlayer.h"

namespace trackplay::testing {

template <class Player>
struct Playing {
  std::shared_ptr<Player> player = std::make_shared<Player>();
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();
  int version = 0;

  explicit Playing(ByteStream bytes) {
    version = player->load(bytes);
    player->play(output);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) player->process();
  }
  auto& voice(int v) { return player->voices[static_cast<size_t>(v)]; }
  AmigaChannel& channel(int v) { return player->amiga->channels[static_cast<size_t>(v)]; }
};

// Plays from the start to the song's end (at most maxBlocks blocks) and returns every value.
inline std::vector<float> render(CorePlayer& player, int maxBlocks = 400) {
  auto output = std::make_shared<OfflineOutput>();
  std::vector<float> out;
  player.play(output);
  for (int i = 0; i < maxBlocks && output->isRunning(); ++i) {
    const AudioBlock& block = output->pull();
    out.insert(out.end(), block.data(), block.data() + 2 * block.frames());
  }
  player.stop();
  return out;
}

}  // namespace trackplay::testing
