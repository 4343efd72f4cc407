/*
 * Feeds delta-coded bytes to SBSample::store and checks the decoded points, the guard point behind
 * them and the length and loop fields. Those fields are set before the call because store takes
 * them as claims and rewrites them to fit the loop and the data at hand. The stream position shows
 * how much was read. One parameterized test covers the arithmetic of both sample widths, and the
 * plain tests cover loops, short data and sizes that make no sense.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "trackplay/core/SBSample.h"

namespace trackplay {
namespace {

struct DecodeCase {
  const char* name;
  int bits;
  Endian endian;
  std::vector<uint8_t> bytes;
  std::vector<int> points;  // expected running sums after wrapping
};

class SBSampleDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SBSampleDecode, SumsDeltasWrapsAndEndsInSilentGuard) {
  const DecodeCase& c = GetParam();
  ByteStream stream(c.bytes, c.endian);
  SBSample sample;
  sample.bits = c.bits;
  sample.length = static_cast<int>(c.points.size());
  sample.store(stream);

  // The 16-bit unit is a rounded 1 / 32768. EXPECT_DOUBLE_EQ tolerates only a few units in the
  // last place, so the exact fraction would fail here; the 8-bit unit is exactly 1 / 128.
  const double unit = c.bits == 16 ? 0.00003051758 : 0.0078125;
  ASSERT_EQ(sample.data.size(), c.points.size() + 1);
  for (size_t i = 0; i < c.points.size(); ++i) EXPECT_DOUBLE_EQ(sample.point(i), c.points[i] * unit) << i;
  EXPECT_EQ(sample.data.back(), 0.0);
  EXPECT_EQ(stream.position(), static_cast<int>(c.bytes.size()));
}

// Sums wrap at the sample's width: 100 + 100 = 200 becomes 200 - 256 = -56, and -128 - 1 becomes
// 127. In 16 bits the bytes 0x30 0x75 read as 30000, and 60000 - 65536 = -5536.
INSTANTIATE_TEST_SUITE_P(
    Cases, SBSampleDecode,
    ::testing::Values(
        DecodeCase{"eight_bit", 8, Endian::Little, {10, 20, static_cast<uint8_t>(-40)}, {10, 30, -10}},
        DecodeCase{"eight_bit_wraps_up", 8, Endian::Little, {100, 100}, {100, -56}},
        DecodeCase{"eight_bit_wraps_down", 8, Endian::Little, {0x80, 0xFF}, {-128, 127}},
        DecodeCase{"sixteen_bit_little", 16, Endian::Little, {0x30, 0x75, 0x30, 0x75}, {30000, -5536}},
        DecodeCase{"sixteen_bit_big", 16, Endian::Big, {0x80, 0x00, 0xFF, 0xFF}, {-32768, 32767}}),
    [](const auto& info) { return info.param.name; });

SBSample loopedSample(int mode, int bits = 8) {
  SBSample sample;
  sample.bits = bits;
  sample.length = 1000;
  sample.loopMode = mode;
  sample.loopStart = 100;
  sample.loopLen = 200;
  return sample;
}

std::vector<uint8_t> rampBytes(int count) {
  // Deltas of 1: the points are 1, 2, 3, ... (wrapping at 128).
  return std::vector<uint8_t>(static_cast<size_t>(count), 1);
}

TEST(SBSampleStore, LoopKeepsPointsUpToItsEndAndGuardsWithTheNextPointPlayed) {
  struct {
    int mode;
    int guardFrom;  // the point the guard copies
  } cases[] = {{SBSample::LOOP_FORWARD, 100}, {SBSample::LOOP_PING_PONG, 299}};
  for (const auto& c : cases) {
    ByteStream stream(rampBytes(1000), Endian::Little);
    SBSample sample = loopedSample(c.mode);
    sample.store(stream);
    EXPECT_EQ(sample.length, 300);
    ASSERT_EQ(sample.data.size(), 301u);
    // The ramp tells the two guards apart: point 100 holds 101, while point 299 holds 300 wrapped
    // to 44 (both in 1/128 steps). A forward loop goes on at its start, a ping-pong loop turns
    // round on its last point.
    EXPECT_EQ(sample.data[300], sample.data[static_cast<size_t>(c.guardFrom)]) << c.mode;
    EXPECT_EQ(stream.position(), 300) << "points after the loop are not read";
  }
}

TEST(SBSampleStore, ZeroLoopLengthMeansNoLoop) {
  ByteStream stream(rampBytes(10), Endian::Little);
  SBSample sample;
  sample.length = 10;
  sample.loopMode = SBSample::LOOP_FORWARD;
  sample.loopStart = 4;
  sample.loopLen = 0;
  sample.store(stream);
  EXPECT_EQ(sample.loopMode, SBSample::LOOP_OFF);
  EXPECT_FALSE(sample.looped());
  EXPECT_EQ(sample.length, 10);
  EXPECT_EQ(sample.data[10], 0.0);
}

// Data that run out end the sample where they end (memory stays bounded by the file).
TEST(SBSampleStore, ShortDataCutTheSampleAndItsLoop) {
  // The want fields follow from the bytes at hand: 5 bytes hold two whole 16-bit points, and a
  // loop from 2 in 6 points keeps 6 - 2 = 4. A loop that starts past the data is switched off. In
  // the last case loopStart + loopLen does not fit in an int, so the claim has to be bounded
  // without that sum overflowing.
  struct Case {
    const char* name;
    int bits, length, loopMode, loopStart, loopLen;
    int bytes;
    int wantLength, wantLoopMode, wantLoopLen;
  } cases[] = {
      {"plain", 8, 10, 0, 0, 0, 6, 6, 0, 0},
      {"sixteen_bit_odd_byte", 16, 10, 0, 0, 0, 5, 2, 0, 0},
      {"loop_cut_to_the_data", 8, 200, 1, 2, 100, 6, 6, 1, 4},
      {"loop_beyond_the_data", 8, 200, 2, 50, 100, 6, 6, 0, 0},
      {"nothing_there", 8, 10, 1, 0, 10, 0, 0, 0, 0},
      {"huge_claim", 8, std::numeric_limits<int>::max(), 0, 0, 0, 4, 4, 0, 0},
      {"huge_loop_claim", 16, 8, 1, std::numeric_limits<int>::max() - 1, std::numeric_limits<int>::max(), 8,
       4, 0, 0},
  };
  for (const Case& c : cases) {
    ByteStream stream(rampBytes(c.bytes), Endian::Little);
    SBSample sample;
    sample.bits = c.bits;
    sample.length = c.length;
    sample.loopMode = c.loopMode;
    sample.loopStart = c.loopStart;
    sample.loopLen = c.loopLen;
    sample.store(stream);
    EXPECT_EQ(sample.length, c.wantLength) << c.name;
    EXPECT_EQ(sample.loopMode, c.wantLoopMode) << c.name;
    EXPECT_EQ(sample.loopLen, c.wantLoopLen) << c.name;
    EXPECT_EQ(sample.data.size(), c.wantLength ? static_cast<size_t>(c.wantLength) + 1 : 0u) << c.name;
    if (sample.looped()) {
      EXPECT_EQ(sample.loopStart + sample.loopLen, sample.length) << c.name;
      // This holds for a forward loop, the one kind that stays looped in the table; a ping-pong
      // case would have to compare with the last point instead.
      EXPECT_EQ(sample.data.back(), sample.data[static_cast<size_t>(sample.loopStart)]) << c.name;
    } else if (!sample.data.empty()) {
      EXPECT_EQ(sample.data.back(), 0.0) << c.name;
    }
  }
}

// The loop would end at -3 + 8 = 5 and 16 bytes are at hand, yet neither may bring points back
// when the length and the loop start are negative.
TEST(SBSampleStore, NegativeSizesStoreNothing) {
  ByteStream stream(rampBytes(16), Endian::Little);
  SBSample sample;
  sample.length = -5;
  sample.loopMode = SBSample::LOOP_FORWARD;
  sample.loopStart = -3;
  sample.loopLen = 8;
  sample.store(stream);
  EXPECT_TRUE(sample.data.empty());
  EXPECT_EQ(sample.length, 0);
  EXPECT_FALSE(sample.looped());
}

}  // namespace
}  // namespace trackplay
