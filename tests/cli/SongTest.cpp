// What the command makes of a FILE: the reasons it gives for files it cannot read, the warnings for
// settings that do not apply, and the --info lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ModuleBuilder.h"
#include "Song.h"
#include "trackplay/fasttracker/XmBuilder.h"

namespace trackplay::cli {
namespace {

namespace fs = std::filesystem;

// Each test writes small modules into a temporary folder and passes their paths to loadSong, as
// the command would with a FILE. The returned song then goes through applySettings, describe or
// describeJson, and the tests compare the exact reasons, warnings and lines that come back. The
// folder exists only from SetUp to TearDown, so write, mod and xm must be called inside a test
// body. SettingWarnings reuses this fixture for a table of cases.
class SongFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    // Tests within one process share the name, one after another.
    folder = fs::temp_directory_path() / ("trackplay_song_test_" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = folder / name;
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::string mod(const std::string& title = "test song") {
    testing::ModuleBuilder b(1);
    // Slots 1 and 3 are filled with a gap between them, so the expected "samples: 2" is a count of
    // samples and not the highest slot number.
    b.title(title).sample(1, testing::ModSample{.words = 100}).sample(3, testing::ModSample{.words = 50});
    b.length(2).position(1, 0).cell(0, 0, 0, 428, 1);
    return write("song.mod", b.build().data);
  }
  std::string xm(const std::string& tracker = "FastTracker v2.00   ") {
    test::XmModule m;
    m.tracker = tracker;
    m.name = "  padded xm          ";
    m.channels = 6;
    m.orders = {0, 0, 0};
    m.instruments.push_back(test::XmInstrument{});
    // Index 1 is the instrument just pushed, because the module already starts with one. The info
    // test counts both.
    m.instruments[1].samples.push_back(test::XmSample{});
    return write("song.xm", m.bytes());
  }

  fs::path folder;
};

TEST_F(SongFiles, UnreadableFilesGiveTheSystemsReason) {
  fs::create_directory(folder / "folder");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {(folder / "missing.mod").string(), "No such file or directory"},
      {(folder / "folder").string(), "Is a directory"},
      {write("empty.mod", {}), "empty file"},
      {write("junk.mod", std::vector<uint8_t>(3000, 'x')), "unrecognised module format"},
  };
  for (const auto& [file, reason] : cases) {
    // Declared inside the loop so that a reason left by one file cannot satisfy the check for the
    // next.
    std::string error;
    EXPECT_FALSE(loadSong(file, error)) << file;
    EXPECT_EQ(error, reason) << file;
  }
}

TEST_F(SongFiles, AModuleCutShortSaysSo) {
  // The order list names a second pattern that the file ends before.
  testing::ModuleBuilder b(1);
  b.sample(1, testing::ModSample{.words = 100}).position(0, 1);
  std::string error;
  EXPECT_FALSE(loadSong(write("cut.mod", b.build().data), error));
  EXPECT_EQ(error, "the module is cut short (end of data)");
}

struct SettingCase {
  const char* name;
  bool xm;
  // Runs on default Options, so only the settings named here can cause a warning.
  std::function<void(Options&)> set;
  const char* warning;  // part of the one warning expected; empty: none
};

// SongFiles already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SettingWarnings : public SongFiles, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingWarnings, WarnOnceForWhatDoesNotApply) {
  const SettingCase& c = GetParam();
  std::string error;
  const auto song = loadSong(c.xm ? xm() : mod(), error);
  ASSERT_TRUE(song) << error;
  Options options;
  c.set(options);
  const std::vector<std::string> warnings = applySettings(*song, options, error);
  // A setting that does not apply is reported as a warning and leaves the error text empty.
  EXPECT_EQ(error, "");
  if (!*c.warning) {
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    return;
  }
  // ASSERT ends the test here on a wrong count, before warnings[0] is read.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("ignored"), std::string::npos) << warnings[0];
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SettingWarnings,
    ::testing::Values(
        SettingCase{"ntsc_on_xm", true, [](Options& o) { o.ntsc = true; }, "--ntsc applies to Amiga formats"},
        SettingCase{"model_on_xm", true, [](Options& o) { o.model = 0; }, "--model applies to Amiga formats"},
        SettingCase{"filter_on_xm", true, [](Options& o) { o.filter = 1; },
                    "--filter applies to Amiga formats"},
        SettingCase{"quality_on_mod", false, [](Options& o) { o.quality = 0; },
                    "--quality applies to the PC"},
        SettingCase{"mute_past_four_voices", false,
                    [](Options& o) {
                      // Voices count from 0, so with four voices 1 is valid and only 7 is warned
                      // about.
                      o.mutes = {1, 7};
                    },
                    "--mute 7: the song has 4 voices (0 ... 3)"},
        SettingCase{"mute_past_six_voices", true, [](Options& o) { o.mutes = {6}; }, "the song has 6 voices"},
        SettingCase{"subsong_past_the_last", false, [](Options& o) { o.subsong = 1; }, "last subsong is 0"},
        SettingCase{"amiga_settings_on_mod", false,
                    [](Options& o) {
                      o.ntsc = true;
                      o.model = 0;
                      o.filter = 1;
                      // 3 is the last of the four voices, the highest that gives no warning.
                      o.mutes = {3};
                    },
                    ""},
        SettingCase{"pc_settings_on_xm", true,
                    [](Options& o) {
                      o.quality = 0;
                      o.mutes = {5};
                      o.stereo = 0.5;
                    },
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SongFiles, InfoTrimsTheTitleAndCountsWhatTheModuleHolds) {
  std::string error;
  const auto modSong = loadSong(mod("   blank edged   "), error);
  ASSERT_TRUE(modSong) << error;
  const std::string modInfo = describe(*modSong);
  EXPECT_NE(modInfo.find("title: blank edged\n"), std::string::npos) << modInfo;
  // One string across several lines also fixes their order. It stops after "0:", leaving the
  // seconds open.
  EXPECT_NE(modInfo.find("voices: 4\nsamples: 2\npositions: 2\nduration: 0:"), std::string::npos) << modInfo;
  EXPECT_EQ(modInfo.find("instruments"), std::string::npos) << modInfo;

  const auto xmSong = loadSong(xm(), error);
  ASSERT_TRUE(xmSong) << error;
  const std::string xmInfo = describe(*xmSong);
  EXPECT_NE(xmInfo.find("title: padded xm\nvoices: 6\nsamples: 3\ninstruments: 2\npositions: 3\n"),
            std::string::npos)
      << xmInfo;
}

TEST_F(SongFiles, InfoNamesTheWriterOfAnXmThatTheFormatNameDoesNot) {
  const struct {
    const char* tracker;
    const char* lines;  // from the format line to the title line
  } cases[] = {
      {"FastTracker v2.00   ", "format: FastTracker II\ntitle: "},
      {"MilkyTracker        ", "format: MilkyTracker\ntitle: "},
      {"rst's SoundTracker  ", "format: FastTracker II\nwriter: rst's SoundTracker\ntitle: "},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto song = loadSong(xm(c.tracker), error);
    ASSERT_TRUE(song) << error;
    const std::string info = describe(*song);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(info.rfind(c.lines, 0), 0u) << info;
    // The JSON object says the same: a writer key only where --info prints the line.
    const std::string json = describeJson(*song);
    const bool named = std::string(c.lines).find("writer: ") != std::string::npos;
    EXPECT_EQ(json.find("\"writer\":\"rst's SoundTracker\"") != std::string::npos, named) << json;
    // Looks for the key alone, so a writer with some other value fails too.
    EXPECT_EQ(json.find("\"writer\"") != std::string::npos, named) << json;
  }
}

TEST(CleanTitle, BlanksControlCharactersAndTrims) {
  // The tab and the control character each become one space and inner runs are kept, hence two
  // spaces before c. The space after \x01 also ends the escape, which would otherwise take in the
  // c.
  EXPECT_EQ(cleanTitle("  a\tb\x01 c   "), "a b  c");
  EXPECT_EQ(cleanTitle("    "), "");
  EXPECT_EQ(cleanTitle("tidy"), "tidy");
}

}  // namespace
}  // namespace trackplay::cli
