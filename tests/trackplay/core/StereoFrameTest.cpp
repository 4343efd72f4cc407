// The output loops' frame pair: the clamp and the capture's 16-bit conversion, whichever form the
// target builds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "trackplay/core/StereoFrame.h"

namespace trackplay {
namespace {

TEST(StereoFrame, ClampsIntoTheUnitRangeAndConvertsAsTheCaptureDoes) {
  struct Case {
    double in;
    double clamped;
    int16_t pcm;  // the capture: v x 32768 when negative, else v x 32767, truncated toward zero
  };
  for (const Case c : {Case{-3.0, -1.0, -32768}, Case{-1.0, -1.0, -32768}, Case{-0.5, -0.5, -16384},
                       Case{-1e-9, -1e-9, 0}, Case{0.0, 0.0, 0}, Case{0.00003, 0.00003, 0},
                       Case{0.5, 0.5, 16383}, Case{0.99999, 0.99999, 32766}, Case{1.0, 1.0, 32767},
                       Case{7.5, 1.0, 32767}}) {
    // The right channel carries the negated input, so one case tests both sides of the clamp: -3.0
    // must give -1 on the left and 1 on the right.
    Sample s{c.in, -c.in};
    const StereoFrame frame = StereoFrame::load(s).clamped();
    frame.store(s);
    EXPECT_EQ(s.l, c.clamped) << c.in;
    EXPECT_EQ(s.r, -c.clamped) << c.in;

    uint8_t bytes[4];
    StereoFrame::load(Sample{c.clamped, c.clamped}).storePcm(bytes);
    // The low byte comes first. 0.5 x 32767 = 16383.5 becomes 16383 and 0.99999 x 32767 = 32766.7
    // becomes 32766, so a conversion that rounds to nearest would fail.
    EXPECT_EQ(static_cast<int16_t>(bytes[0] | bytes[1] << 8), c.pcm) << c.in;
    float floats[2];
    frame.storeFloats(floats);
    EXPECT_EQ(floats[0], static_cast<float>(c.clamped)) << c.in;
  }
}

TEST(StereoFrame, TwoFramesAtOnceWriteWhatTwoSingleFramesWrite) {
  const StereoFrame first = StereoFrame::load(Sample{-0.7, 0.3});
  const StereoFrame second = StereoFrame::load(Sample{1.0, -1.0});
  uint8_t pair[8], single[8];
  StereoFrame::storePcm(first, second, pair);
  first.storePcm(single);
  second.storePcm(single + 4);
  // Comparing raw bytes pins both the order, first frame then second, and the conversion of each
  // channel.
  EXPECT_EQ(0, std::memcmp(pair, single, sizeof pair));
  float floats[4], singles[4];
  StereoFrame::storeFloats(first, second, floats);
  first.storeFloats(singles);
  second.storeFloats(singles + 2);
  EXPECT_EQ(0, std::memcmp(floats, singles, sizeof floats));
}

TEST(StereoFrame, AddsChannelByChannel) {
  Sample s;
  (StereoFrame::load(Sample{0.25, -0.5}) + StereoFrame::load(Sample{0.5, 0.125})).store(s);
  // These sums are exact in binary, so plain equality holds.
  EXPECT_EQ(s.l, 0.75);
  EXPECT_EQ(s.r, -0.375);
}

TEST(StereoFrame, NanClampsToTheLowerBound) {
  Sample s{std::nan(""), 0.5};
  StereoFrame::load(s).clamped().store(s);
  // NaN compares false with everything, so the outcome hangs on how the clamp orders its operands;
  // whichever form is built has to yield -1.0 and leave the other channel alone.
  EXPECT_EQ(s.l, -1.0);
  EXPECT_EQ(s.r, 0.5);
}

}  // namespace
}  // namespace trackplay
