#pragma once

// A Delta Music module built in code, loaded and started, whose ticks a test runs by hand.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AudioOutput.h"

namespace trackplay::testing {

template <class Player>
struct DeltaRig {
  std::shared_ptr<Player> player = std::make_shared<Player>();
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();

  template <class Module>
  DeltaRig(const Module& module, int version) {
    ByteStream bytes = module.build();
    EXPECT_EQ(player->load(bytes), version);
    player->play(output);
  }
  // What voice 0's channel holds after each of the next n ticks.
  std::vector<int> trace(int n, int AmigaChannel::*field) {
    std::vector<int> seen;
    for (int i = 0; i < n; ++i) {
      player->process();
      seen.push_back(player->amiga->channels[0].*field);
    }
    return seen;
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) player->process();
  }
};

}  // namespace trackplay::testing
