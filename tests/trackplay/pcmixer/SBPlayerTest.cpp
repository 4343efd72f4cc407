/*
 * Checks the tie between a replayer and its mixer: which object points at which, how the voices
 * are chained, what a reset clears and which hook a playback calls. The tests go through
 * ScriptedPlayer where they need setup and initialize, which it makes callable from outside. Setup
 * has to come first, since it makes the voices that toggle and initialize then act on.
 */
#include <gtest/gtest.h>

#include "MixerRig.h"

namespace trackplay::pcmixer {
namespace {

TEST(SBPlayer, BindsAGivenOrNewMixerAndDefaultsToTheInterpolatingPath) {
  auto shared = std::make_shared<Soundblaster>();
  SBPlayer onShared(shared);
  SBPlayer onOwn;
  EXPECT_EQ(onShared.mixer, shared);
  EXPECT_EQ(shared->player, &onShared);
  ASSERT_NE(onOwn.mixer, nullptr);
  EXPECT_EQ(onOwn.hardware, onOwn.mixer);
  EXPECT_EQ(onOwn.quality, 1);
  EXPECT_EQ(onOwn.endian, Endian::Little);
}

TEST(SBPlayer, SetupLinksOneVoicePerChannelAndToggleMutes) {
  ScriptedPlayer player;
  player.channels = 3;
  player.setup();
  auto& voices = player.mixer->channels;
  ASSERT_EQ(voices.size(), 3u);
  EXPECT_EQ(voices[0].next, &voices[1]);
  EXPECT_EQ(voices[1].next, &voices[2]);
  EXPECT_EQ(voices[2].next, nullptr);

  player.toggle(1);
  EXPECT_EQ(voices[1].mute, 1);
  player.toggle(1);
  EXPECT_EQ(voices[1].mute, 0);
  player.toggle(3);
  player.toggle(-1);  // no such voices: ignored
}

// play attaches the interpolating path unless quality is cleared; each tick runs process and then the
// hook of the path in use.
TEST(SBPlayer, PlayDrivesTheHookOfThePathInUse) {
  struct HookCounter : ScriptedPlayer {
    void process() override { ++processed; }
    void fast() override { ++fastTicks; }
    void accurate() override { ++accurateTicks; }
    int processed = 0, fastTicks = 0, accurateTicks = 0;
  };
  for (int quality : {1, 0}) {
    HookCounter player;
    player.tempo = 125;
    player.quality = quality;
    auto output = std::make_shared<OfflineOutput>();
    ASSERT_EQ(player.play(output), 1);
    output->pull();
    // Rounded up, because a tick's hooks run when it begins: 8192 / 882 leaves a rest after 9
    // whole ticks, so a tenth has begun and (8192 + 881) / 882 gives 10.
    const int ticks = (8192 + 881) / 882;
    EXPECT_EQ(player.processed, ticks);
    EXPECT_EQ(player.accurateTicks, quality ? ticks : 0);
    EXPECT_EQ(player.fastTicks, quality ? 0 : ticks);
    player.stop();
  }
}

// initialize resets every voice but keeps its link and mute; the tick clock comes from the tempo.
TEST(SBPlayer, InitializeClearsVoicesButKeepsMuteAndLinks) {
  ScriptedPlayer player;
  player.channels = 2;
  player.setup();
  player.tempo = 125;
  auto& voices = player.mixer->channels;
  // Each field gets a value other than its default, so that a field the reset forgot, or a mute it
  // wrongly cleared, would show below.
  voices[0].mute = 1;
  voices[0].enabled = 1;
  voices[0].panning = 3;
  voices[0].lpan = 0.1;
  const SBSample sample = sample8({1, 2, 3});
  voices[0].sample = &sample;
  player.initialize();
  EXPECT_EQ(voices[0].mute, 1);
  EXPECT_EQ(voices[0].next, &voices[1]);
  EXPECT_EQ(voices[0].enabled, 0);
  EXPECT_EQ(voices[0].sample, nullptr);
  EXPECT_EQ(voices[0].panning, 128);
  EXPECT_EQ(voices[0].lpan, 0.5);
  EXPECT_EQ(player.mixer->samplesTick, 882);
}

}  // namespace
}  // namespace trackplay::pcmixer
