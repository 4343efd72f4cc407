// Real XM files, whichever program wrote them, play to their end in the time an independent player gives
// them.

#include <cmath>
#include <filesystem>

#include "F2Harness.h"

namespace trackplay::test {
namespace {

const std::filesystem::path XM_DIR = std::filesystem::path(TRACKPLAY_CORPUS_DIR) / "xm";

struct CorpusFile {
  const char* name;
  int version;
  // Song length at 44 100 Hz, as openmpt123 renders it (less its 0.1 s tail), or as FastTracker II
  // renders it where the two differ (marked).
  long long frames;
};

const CorpusFile FILES[] = {
    {"ballz_finalman-quickie.xm", F2Player::MILKYTRACKER, 4252176},
    {"bomberclone_mario_is_a_weenie.xm", F2Player::FASTTRACKER_20, 3022848},
    {"bomberclone_slice_me_nice.xm", F2Player::FASTTRACKER_20, 11609784},  // DigiBooster Pro 2.21
    {"bomberclone_zb-tnt.xm", F2Player::FASTTRACKER_20, 4064256},
    {"flobopuyo_strange_fear2.xm", F2Player::SKALE_TRACKER, 1692672},
    {"heroes_intro.xm", F2Player::FASTTRACKER_20, 990833},
    {"libxmp_dontyou.xm", F2Player::FASTTRACKER_20, 4983552},      // format version 0x0102
    {"libxmp_rhino_sting.xm", F2Player::FASTTRACKER_20, 5054742},  // FastTracker II: an empty 4-row pattern
    {"libxmp_roadblas.xm", F2Player::FASTTRACKER_20, 4274172},     // FastTracker II: F00 halts it
    {"libxmp_xyce-dans_la_rue.xm", F2Player::FASTTRACKER_20, 7163904},
    {"mzx_villgust.xm", F2Player::OPENMPT, 786432},
    {"njam_dali.xm", F2Player::FASTTRACKER_20, 3725568},  // rst's SoundTracker
    {"rafkill_song1.xm", F2Player::FASTTRACKER_20, 6412800},
    {"ri-li_jeu1.xm", F2Player::MADTRACKER_20, 5131008},
    {"vodovod_walk.xm", F2Player::MILKYTRACKER, 1354752},
    {"vor_mph.xm", F2Player::MILKYTRACKER, 4318272},
};

double rms(const std::vector<float>& samples) {
  double sum = 0;
  for (float v : samples) sum += static_cast<double>(v) * v;
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST(F2Corpus, EveryWriterPlaysToItsEnd) {
  if (!std::filesystem::is_directory(XM_DIR)) GTEST_SKIP() << "no corpus at " << XM_DIR;
  for (const CorpusFile& file : FILES) {
    SCOPED_TRACE(file.name);
    ByteStream stream;
    ASSERT_TRUE(stream.readFile((XM_DIR / file.name).string()));
    for (int quality : {1, 0}) {
      F2Player player;
      ASSERT_EQ(player.load(stream), file.version);
      player.quality = quality;
      const Rendered rendered = render(player, 15LL * 60 * OUTPUT_RATE, true);
      EXPECT_TRUE(rendered.ended);
      EXPECT_EQ(rendered.frames, file.frames) << "quality " << quality;
      EXPECT_GT(rms(rendered.samples), 0.02) << "quality " << quality;
    }
  }
}

}  // namespace
}  // namespace trackplay::test
