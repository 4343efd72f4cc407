// Real modules: every file the library claims to play is named, timed and panned as its tracker would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "trackplay/FileLoader.h"

namespace trackplay {
namespace {

namespace fs = std::filesystem;

// One manifest row: the path relative to the corpus directory, the format family, and the tag that
// tells the writer or variant within it.
struct Entry {
  std::string path, format, tag;
};

std::vector<Entry> manifest() {
  std::vector<Entry> entries;
  std::ifstream in(fs::path(TRACKPLAY_CORPUS_DIR) / "MANIFEST.tsv");
  std::string line;
  // The first line holds the column titles and is dropped.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    Entry e;
    // Fields are split at tabs; columns after the third are ignored, and a short row leaves the
    // remaining fields empty.
    std::getline(fields, e.path, '\t');
    std::getline(fields, e.format, '\t');
    std::getline(fields, e.tag, '\t');
    entries.push_back(e);
  }
  return entries;
}

// Picks entries whose tag equals one of the given ones exactly, in manifest order.
std::vector<Entry> modules(std::initializer_list<const char*> tags) {
  std::vector<Entry> found;
  for (const Entry& e : manifest())
    for (const char* t : tags)
      if (e.tag == t) found.push_back(e);
  return found;
}

// The player is kept with the result so that a test can still look at its mixer and capture after
// the render. A null player means the loader declined the file.
struct Render {
  std::shared_ptr<CorePlayer> player;
  long long frames = 0;
  bool completed = false;
  std::vector<float> samples;
};

// Renders up to limitSeconds; keeps the samples when asked.
Render render(const Entry& e, double limitSeconds, bool keep, const std::vector<int>& mutes = {}) {
  Render r;
  ByteStream bytes;
  // ASSERT_TRUE cannot be used here, as it returns without a value; a failed read is recorded and
  // the render goes on to the loader.
  EXPECT_TRUE(bytes.readFile((fs::path(TRACKPLAY_CORPUS_DIR) / e.path).string()));
  FileLoader loader;
  r.player = loader.load(bytes);
  if (!r.player) return r;
  for (int m : mutes) r.player->toggle(m);
  // Recording has to be on before play() for the capture to hold every frame that the length check
  // counts.
  r.player->record = 1;
  auto output = std::make_shared<OfflineOutput>();
  r.player->play(output);
  const auto limit = static_cast<long long>(limitSeconds * OUTPUT_RATE);
  // The limit is looked at only between blocks, so a render may run past it by part of a block;
  // frames holds the true count.
  while (output->isRunning() && output->framesRendered() < limit) {
    const AudioBlock& b = output->pull();
    // A frame is two floats, left then right, hence twice the frame count.
    if (keep) r.samples.insert(r.samples.end(), b.data(), b.data() + 2 * b.frames());
  }
  r.frames = output->framesRendered();
  // True only if the output ended by itself; a render stopped by the limit leaves it running.
  r.completed = !output->isRunning();
  return r;
}

// A macro, because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and let the test body run on. The message joins string literals, so
// TRACKPLAY_CORPUS_DIR must be defined as one.
#define SKIP_WITHOUT_CORPUS()                                       \
  if (!fs::exists(fs::path(TRACKPLAY_CORPUS_DIR) / "MANIFEST.tsv")) \
  GTEST_SKIP() << "no corpus at " TRACKPLAY_CORPUS_DIR

// The tracker that wrote each module of the sample-tracker family, as its commands, tag and samples tell.
const std::map<std::string, std::string> WRITERS = {
    {"mod/bomberclone_cinderella_clown.mod", "ProTracker 1.0"},
    {"mod/bugsquish_corpses.mod", "ProTracker 1.0"},
    {"mod/circuslinux_hiscore.mod", "SoundTracker 2.3"},
    {"mod/freedroid_The_Last_V8.mod", "NoiseTracker 1.0"},
    {"mod/freedroid_android-commando_hiscore.mod", "NoiseTracker 1.0"},
    {"mod/libxmp_mod.sad-song", "ProTracker 1.2/2.0"},
    {"mod/libxmp_nebulos.mod", "ProTracker 1.1/2.1"},
    {"mod/libxmp_zob-the-zob.mod", "SoundTracker 2.3"},
    {"mod/madbomber_waterfal.mod", "ProTracker 1.0"},
    {"mod/mzx_jul-paaske.mod", "ProTracker 1.0"},
    {"mod/mzx_s0d.mod", "SoundTracker 2.3"},
    {"mod/rockdodger_4est_fulla3s.mod", "NoiseTracker 2.0"},
    {"mod/tecnoballz_high-score.mod", "SoundTracker 2.3"},
    {"mod/tecnoballz_tecnoballz.mod", "SoundTracker 2.3"},
    {"mod/tuxmath_game3.mod", "NoiseTracker 1.0"},
    {"mod/webaudio_mod.saf", "NoiseTracker 1.0"},
    {"st15/libxmp_GAMEMUSIC.mod", "Ultimate SoundTracker"},
    {"st15/libxmp_cant.mod", "D.O.C. SoundTracker 9"},
    {"st15/libxmp_oxygene2.mod", "D.O.C. SoundTracker 9"},
    {"st15/libxmp_pennylane.mod", "Ultimate SoundTracker"},
    {"hmn/libxmp_Gaffeltruck.mod", "His Master's NoiseTracker"},
    {"hmn/mzx_ekorren_MandK.mod", "His Master's NoiseTracker"},
};

// What the detector names each corpus file, by the writer the manifest records; an XM of a writer
// without a name of its own is FastTracker II's, with that writer beside it.
TEST(Corpus, DetectorNamesEveryFileByItsTag) {
  SKIP_WITHOUT_CORPUS();
  const std::map<std::string, std::string> byTag = {{"FastTracker v2.00", "FastTracker II"},
                                                    {"Sk@le Tracker", "Sk@leTracker"},
                                                    {"MadTracker 2.0", "MadTracker 2.0"},
                                                    {"MilkyTracker", "MilkyTracker"},
                                                    {"OpenMPT 1.29.12.00", "OpenMPT"},
                                                    {"SMOD", "Future Composer 1.0/1.3"},
                                                    {"FC14", "Future Composer 1.4"},
                                                    {"V.2", "BP SoundMon V2"},
                                                    {"V.3", "BP SoundMon V3"}};
  for (const Entry& e : manifest()) {
    SCOPED_TRACE(e.path);
    ByteStream bytes;
    ASSERT_TRUE(bytes.readFile((fs::path(TRACKPLAY_CORPUS_DIR) / e.path).string()));
    FileLoader loader;
    std::shared_ptr<CorePlayer> player;
    try {
      player = loader.load(bytes);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
      continue;
    }
    if (const auto writer = WRITERS.find(e.path); writer != WRITERS.end()) {
      EXPECT_EQ(loader.tracker(), writer->second);
    } else if (e.format == "mod" || e.format == "st15" || e.format == "hmn") {
      ADD_FAILURE() << "a module of the family without its writer here: " << loader.tracker();
    } else if (e.format == "soundfx") {
      EXPECT_TRUE(loader.tracker().starts_with("SoundFX ")) << loader.tracker();
    } else if (e.format == "deltamusic1" || e.format == "deltamusic2") {
      EXPECT_EQ(loader.tracker(), e.format == "deltamusic1" ? "Delta Music 1.0" : "Delta Music 2.0");
    } else if (const auto name = byTag.find(e.tag); name != byTag.end()) {
      EXPECT_EQ(loader.tracker(), name->second);
    } else if (e.format == "xm") {
      EXPECT_EQ(loader.tracker(), "FastTracker II");
      EXPECT_EQ(loader.writer(), e.tag);
    } else if (e.format == "mod") {
      EXPECT_EQ(player, nullptr) << "declined: " << loader.tracker();
    }
  }
}

TEST(Corpus, SampleTrackerModulesRenderExactlyToTheirEnd) {
  SKIP_WITHOUT_CORPUS();
  // Song lengths in milliseconds, as their trackers time them; a song that jumps back ends where it
  // starts to repeat. 0: longer than the render here (nebulos repeats after 14:57.939).
  const std::map<std::string, int> lengths = {{"mod/bomberclone_cinderella_clown.mod", 215680},
                                              {"mod/bugsquish_corpses.mod", 55080},
                                              {"mod/circuslinux_hiscore.mod", 38400},
                                              {"mod/freedroid_The_Last_V8.mod", 138240},
                                              {"mod/freedroid_android-commando_hiscore.mod", 61440},
                                              // openmpt123: 2:40.516; ProTracker's replay code starts
                                              // each tempo a tick after the tick that reads it, and
                                              // the five it plays here end the song 448 frames later
                                              {"mod/libxmp_mod.sad-song", 160526},
                                              {"mod/libxmp_nebulos.mod", 0},
                                              {"mod/libxmp_zob-the-zob.mod", 139200},
                                              {"mod/mzx_s0d.mod", 35840},
                                              {"mod/madbomber_waterfal.mod", 94720},
                                              {"mod/mzx_jul-paaske.mod", 30720},
                                              {"mod/rockdodger_4est_fulla3s.mod", 25600},
                                              {"mod/tecnoballz_high-score.mod", 69120},
                                              {"mod/tecnoballz_tecnoballz.mod", 192580},
                                              {"mod/tuxmath_game3.mod", 215040},
                                              {"mod/webaudio_mod.saf", 38400}};
  std::vector<Entry> files = modules({"M.K.", "M!K!"});
  ASSERT_FALSE(files.empty());
  for (const Entry& e : manifest())
    if (e.format == "st15" || e.format == "hmn" || e.tag == "FLT4") files.push_back(e);
  for (const Entry& e : files) {
    SCOPED_TRACE(e.path);
    const Render r = render(e, 400, false);
    ASSERT_TRUE(r.player);
    EXPECT_EQ(r.player->hardware->wave.length(), r.frames * 4) << "the WAV holds every frame rendered";
    const auto known = lengths.find(e.path);
    if (known == lengths.end()) {
      EXPECT_TRUE(r.completed) << "every song of the other trackers ends";
      continue;
    }
    if (known->second == 0) {
      EXPECT_FALSE(r.completed);
    } else {
      EXPECT_TRUE(r.completed);
      EXPECT_NEAR(r.frames * 1000.0 / OUTPUT_RATE, known->second, 1.0);
    }
  }
}

// Replayers that rewrite sample memory or waveforms while playing start the next playback afresh.
TEST(Corpus, EveryPlaybackStartsAlike) {
  SKIP_WITHOUT_CORPUS();
  for (const Entry& e : manifest()) {
    if (e.format != "mod" && e.format != "st15" && e.format != "hmn") continue;
    SCOPED_TRACE(e.path);
    ByteStream bytes;
    ASSERT_TRUE(bytes.readFile((fs::path(TRACKPLAY_CORPUS_DIR) / e.path).string()));
    FileLoader loader;
    auto player = loader.load(bytes);
    ASSERT_TRUE(player);
    std::vector<float> first, second;
    // Both takes use the same player object, so sample data changed by the first would show in the
    // second. The stop() after each take makes the next play() start over instead of resuming.
    for (std::vector<float>* take : {&first, &second}) {
      auto output = std::make_shared<OfflineOutput>();
      player->play(output);
      while (output->isRunning() && output->framesRendered() < 30 * OUTPUT_RATE) {
        const AudioBlock& b = output->pull();
        take->insert(take->end(), b.data(), b.data() + 2 * b.frames());
      }
      player->stop();
    }
    // The vectors must agree in length and in every sample; no tolerance is given.
    EXPECT_TRUE(first == second);
  }
}

TEST(Corpus, VoicesSoundOnlyOnTheirSide) {
  SKIP_WITHOUT_CORPUS();
  for (const Entry& e : modules({"M.K.", "M!K!", "SMOD", "FC14", "V.2", "V.3"})) {
    SCOPED_TRACE(e.path);
    // Voices 1 and 2 are the right side: with them muted the right channel is silent, and vice versa.
    const std::vector<std::pair<std::vector<int>, size_t>> cases = {{{1, 2}, 1}, {{0, 3}, 0}};
    // silentSide is the channel's offset within a frame: 0 for left, 1 for right.
    for (const auto& [mutes, silentSide] : cases) {
      const Render r = render(e, 10, true, mutes);
      ASSERT_TRUE(r.player);
      double silent = 0, other = 0;
      for (size_t i = 0; i + 1 < r.samples.size(); i += 2) {
        // With silentSide 1 this adds up the odd indices and the next line the even ones; with 0
        // they change places.
        silent += std::abs(r.samples[i + silentSide]);
        other += std::abs(r.samples[i + 1 - silentSide]);
      }
      // A sum of absolute values is zero only if every sample is zero, so even a slight leak from
      // the other side fails.
      EXPECT_EQ(silent, 0.0);
      // Without this, a render that is silent on both sides would pass.
      EXPECT_GT(other, 0.0);
    }
  }
}

}  // namespace
}  // namespace trackplay
