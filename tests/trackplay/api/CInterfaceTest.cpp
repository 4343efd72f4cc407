// The C interface: every call answers with a status, never a crash, whatever pointer it is given;
// what it reads and reports is what the C++ face gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSongs.h"
#include "trackplay/Module.h"
#include "trackplay/trackplay.h"

namespace trackplay::api_test {
namespace {

// Drives the C functions as a C host would and compares status codes, output arguments and error
// texts with what Module gives for the same bytes. Results come back through pointers, and
// tp_error_message holds the reason for the latest failure, so the tests read it straight after
// the failing call. Tests on COpen start with a freshly opened three-position MOD that is closed
// after them. The plain tests open and close their own handles, because they deal with opening,
// probing and handles that are not valid.
class COpen : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes = threePositionMod();
    // A fatal failure here skips the test body but not TearDown, which is why TearDown looks at
    // module before closing it.
    ASSERT_EQ(tp_open(bytes.data(), bytes.size(), &module), TP_OK) << tp_error_message();
  }
  void TearDown() override {
    if (module) tp_close(module);
  }
  // Kept beside the handle so that a test can open the same bytes through Module for comparison.
  std::vector<uint8_t> bytes;
  tp_module* module = nullptr;
};

// Sets the version compiled into the library against the macros of the header, so a library and a
// header from different builds show up here.
TEST(CInterface, TheVersionIsTheHeadersAndTheProjects) {
  EXPECT_EQ(tp_version(), TRACKPLAY_VERSION);
  EXPECT_STREQ(tp_version_string(), TRACKPLAY_VERSION_TEXT);
}

TEST(CInterface, BadHandlesAreRefusedWithAStatus) {
  // A pointer to something that is no module, and one to a module closed already.
  int notAModule[64] = {};
  auto* foreign = reinterpret_cast<tp_module*>(notAModule);
  const std::vector<uint8_t> bytes = threePositionMod();
  // tp_close takes the handle by value, so this pointer keeps its old value after closing and
  // serves below as a stale handle.
  tp_module* closed = nullptr;
  ASSERT_EQ(tp_open(bytes.data(), bytes.size(), &closed), TP_OK);
  ASSERT_EQ(tp_close(closed), TP_OK);
  float frames[8];
  double seconds = 0;
  int value = 0;
  const char* text = nullptr;
  for (tp_module* bad : {static_cast<tp_module*>(nullptr), foreign, closed}) {
    EXPECT_EQ(tp_read_float(bad, frames, 4, nullptr), TP_ERROR_BAD_HANDLE);
    EXPECT_EQ(tp_seek(bad, 1), TP_ERROR_BAD_HANDLE);
    EXPECT_EQ(tp_get_duration(bad, &seconds), TP_ERROR_BAD_HANDLE);
    EXPECT_EQ(tp_set_rate(bad, 48000), TP_ERROR_BAD_HANDLE);
    EXPECT_EQ(tp_get_voices(bad, &value), TP_ERROR_BAD_HANDLE);
    EXPECT_EQ(tp_get_metadata(bad, "title", &text), TP_ERROR_BAD_HANDLE);
    // For the closed handle this is a second close, which must be answered with a status like any
    // other call.
    EXPECT_EQ(tp_close(bad), TP_ERROR_BAD_HANDLE);
    EXPECT_STREQ(tp_error_message(), "not an open tp_module");
  }
  EXPECT_EQ(notAModule[0], 0) << "the foreign memory is left alone";
}

TEST(CInterface, OpeningFailsWithTheReason) {
  // Starts as a non-null value so that the check below shows the failed open itself storing null.
  tp_module* module = reinterpret_cast<tp_module*>(1);
  const std::vector<uint8_t> junk(3000, 'x');
  EXPECT_EQ(tp_open(junk.data(), junk.size(), &module), TP_ERROR_NOT_A_MODULE);
  EXPECT_EQ(module, nullptr);
  EXPECT_STREQ(tp_error_message(), "not a module format trackplay plays");
  std::vector<uint8_t> cut = threePositionMod();
  // 3000 bytes take in the 1084-byte header with its tag, but not the three patterns of 1024 bytes
  // after it, which end at 4156. The format is thus recognised and the failure is damage, not an
  // unknown format.
  cut.resize(3000);
  EXPECT_EQ(tp_open(cut.data(), cut.size(), &module), TP_ERROR_DAMAGED);
  EXPECT_STREQ(tp_error_message(), "the module is cut short (end of data)");
  // A null pointer with a size above 0 is refused as an argument, before any question of format.
  EXPECT_EQ(tp_open(nullptr, 10, &module), TP_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(tp_open(junk.data(), junk.size(), nullptr), TP_ERROR_NULL_ARGUMENT);
}

TEST(CInterface, ProbesAnswerWithoutAModule) {
  const std::vector<uint8_t> xm = twoOrderXm();
  tp_header_verdict verdict = TP_HEADER_NOT_MODULE;
  const char* family = nullptr;
  // 60 bytes are enough for a verdict on an XM; the size of the whole file goes in separately.
  ASSERT_EQ(tp_probe_header(xm.data(), 60, static_cast<int64_t>(xm.size()), &verdict, &family), TP_OK);
  EXPECT_EQ(verdict, TP_HEADER_LIKELY);
  EXPECT_STREQ(family, "FastTracker II XM");
  const char* format = nullptr;
  EXPECT_EQ(tp_probe(xm.data(), xm.size(), &format), TP_OK);
  EXPECT_STREQ(format, "FastTracker II");
  // The full probe wants the whole module: 100 bytes hold the header judged likely above, yet they
  // are no playable module.
  EXPECT_EQ(tp_probe(xm.data(), 100, &format), TP_ERROR_NOT_A_MODULE);
  EXPECT_EQ(tp_probe_header(xm.data(), 60, -1, nullptr, &family), TP_ERROR_NULL_ARGUMENT);
}

TEST_F(COpen, ReadsWhatTheCxxFaceReads) {
  Module reference(bytes);
  reference.rateHz(48000);
  // At 48000 Hz this is frame 120000, from which both faces read the same 5000 frames.
  reference.seekSeconds(2.5);
  std::vector<float> expected(2 * 5000);
  reference.read(expected.data(), 5000);

  ASSERT_EQ(tp_set_rate(module, 48000), TP_OK);
  ASSERT_EQ(tp_seek(module, 2.5), TP_OK);
  std::vector<float> left(5000), right(5000);
  size_t written = 0;
  ASSERT_EQ(tp_read_float_planar(module, left.data(), right.data(), 5000, &written), TP_OK);
  ASSERT_EQ(written, 5000u);
  for (size_t i = 0; i < 5000; ++i) {
    // The C side reads planar and the reference interleaved, so frame i is at 2 * i and 2 * i + 1.
    // The values must match exactly.
    ASSERT_EQ(left[i], expected[2 * i]) << i;
    ASSERT_EQ(right[i], expected[2 * i + 1]) << i;
  }
  double position = 0;
  ASSERT_EQ(tp_get_position(module, &position), TP_OK);
  EXPECT_DOUBLE_EQ(position, 2.5 + 5000.0 / 48000);
  std::vector<int16_t> pcm(2 * 10);
  EXPECT_EQ(tp_read_int16(module, pcm.data(), 10, &written), TP_OK);
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(tp_read_int16(module, nullptr, 10, &written), TP_ERROR_NULL_ARGUMENT);
  // The count was 10 after the read before, so 0 shows that a refused read resets it.
  EXPECT_EQ(written, 0u);
}

TEST_F(COpen, RangesAndTheEndGetAStatusAndAReason) {
  EXPECT_EQ(tp_set_rate(module, 400000), TP_ERROR_OUT_OF_RANGE);
  EXPECT_STREQ(tp_error_message(), "the rate in Hz takes 8000 ... 384000, not 400000");
  int rate = 0;
  ASSERT_EQ(tp_get_rate(module, &rate), TP_OK);
  // The refused rate leaves the one in force untouched.
  EXPECT_EQ(rate, TP_DEFAULT_RATE_HZ);
  double duration = 0;
  ASSERT_EQ(tp_get_duration(module, &duration), TP_OK);
  EXPECT_DOUBLE_EQ(duration, static_cast<double>(MOD_FRAMES) / 44100);
  // The status is an error, yet the module now stands at its end, which the read below relies on.
  EXPECT_EQ(tp_seek(module, duration + 5), TP_ERROR_PAST_END);
  EXPECT_NE(std::string(tp_error_message()).find("the song ends at 23.04 s"), std::string::npos)
      << tp_error_message();
  // Starts at 1 so that the 0 below must have been written by the call. Reading at the end is
  // TP_OK with no frames, not an error.
  size_t written = 1;
  float frames[4];
  EXPECT_EQ(tp_read_float(module, frames, 2, &written), TP_OK);
  EXPECT_EQ(written, 0u) << "at the end";
  EXPECT_EQ(tp_set_tempo_factor(module, 5), TP_ERROR_OUT_OF_RANGE);
  // The song has four voices, numbered 0 to 3, so 4 is the first one refused.
  EXPECT_EQ(tp_set_mute(module, 4, 1), TP_ERROR_OUT_OF_RANGE);
  EXPECT_EQ(tp_select_subsong(module, 1), TP_ERROR_OUT_OF_RANGE);
  // A key that only other formats have is unknown here, while a known key with a value it does not
  // take, as on the next line, is out of range.
  EXPECT_EQ(tp_set_ctl(module, "interpolation", "1"), TP_ERROR_UNKNOWN_KEY);
  EXPECT_EQ(tp_set_ctl(module, "amiga.model", "a3000"), TP_ERROR_OUT_OF_RANGE);
  EXPECT_EQ(tp_set_ctl(module, nullptr, "a500"), TP_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(tp_seek_order(module, 7, 0), TP_ERROR_OUT_OF_RANGE);
  EXPECT_EQ(tp_get_duration(module, nullptr), TP_ERROR_NULL_ARGUMENT);
}

TEST_F(COpen, MetadataAndKeysAsText) {
  const char* title = nullptr;
  ASSERT_EQ(tp_get_metadata(module, "title", &title), TP_OK);
  EXPECT_STREQ(title, "three positions");
  const char* samples = nullptr;
  ASSERT_EQ(tp_get_metadata(module, "samples", &samples), TP_OK);
  // Numbers come as text too. The count is of samples in use, not of the 31 slots a MOD has.
  EXPECT_STREQ(samples, "2");
  const char* keys = nullptr;
  ASSERT_EQ(tp_get_ctl_keys(module, &keys), TP_OK);
  EXPECT_STREQ(keys, "variant;block_frames;amiga.model;amiga.led_filter;amiga.ntsc");
  ASSERT_EQ(tp_get_metadata_keys(module, &keys), TP_OK);
  // The first 20 characters are exactly the first three keys with their two separators; the keys
  // after them are left open.
  EXPECT_EQ(std::string(keys).substr(0, 20), "format;title;message");
  EXPECT_EQ(tp_get_metadata(module, "composer", &title), TP_ERROR_UNKNOWN_KEY);
  int order = -1, row = -1, speed = 0;
  double tempo = 0;
  ASSERT_EQ(tp_seek_order(module, 1, 8), TP_OK);
  ASSERT_EQ(tp_get_order(module, &order, &row), TP_OK);
  EXPECT_EQ(order, 1);
  EXPECT_EQ(row, 8);
  ASSERT_EQ(tp_get_speed(module, &speed, &tempo), TP_OK);
  EXPECT_EQ(speed, 6);
  EXPECT_DOUBLE_EQ(tempo, 125);
  int muted = 1;
  ASSERT_EQ(tp_set_mute(module, 2, 1), TP_OK);
  ASSERT_EQ(tp_get_mute(module, 2, &muted), TP_OK);
  EXPECT_EQ(muted, 1);
}

}  // namespace
}  // namespace trackplay::api_test
