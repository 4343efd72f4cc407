// The music service on its own: a song that cannot be played leaves the game silent, never broken.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/Assets.h"

namespace camerino {
namespace {

using trackplay::platform::EmbeddedAsset;

class AssetsTest : public ::testing::Test {
 protected:
  void TearDown() override { Assets::reset(); }
};

TEST_F(AssetsTest, UnplayableSongsLeaveTheServiceSilentAndUsable) {
  const std::vector<uint8_t> noise(3000, 0x5A);
  const std::vector<uint8_t> real = Assets::musica.copy();
  const std::vector<uint8_t> cut(real.begin(), real.begin() + 1100);  // the header and a little more
  const std::vector<uint8_t> empty;                                   // the detector's reads run out
  const std::vector<std::pair<const char*, const std::vector<uint8_t>*>> songs = {
      {"noise", &noise}, {"cut short", &cut}, {"empty", &empty}};
  for (const auto& [what, bytes] : songs) {
    SCOPED_TRACE(what);
    Assets::playSong(Assets::musica);
    ASSERT_TRUE(Assets::player && Assets::player->isPlaying());
    const EmbeddedAsset broken(bytes->data(), bytes->size());
    Assets::playSong(broken);
    EXPECT_FALSE(Assets::player);
    EXPECT_FALSE(Assets::trakisplaying);
    Assets::stopSong();  // as the music button would
    Assets::playSong(Assets::musica);
    EXPECT_TRUE(Assets::trakisplaying);
    ASSERT_TRUE(Assets::player);
    EXPECT_TRUE(Assets::player->isPlaying());
  }
}

}  // namespace
}  // namespace camerino
