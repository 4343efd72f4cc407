#include "trackplay/api/PcStage.h"

#include "trackplay/core/StereoFrame.h"

namespace trackplay::api {

void PcStage::apply(float* floats, uint8_t* pcm, int frames) const {
  for (int i = 0; i < frames; ++i) {
    // Separation scales what differs between the sides and keeps what they share.
    const double mid = (static_cast<double>(floats[2 * i]) + floats[2 * i + 1]) * 0.5;
    const double side = (static_cast<double>(floats[2 * i]) - floats[2 * i + 1]) * 0.5 * separation;
    const StereoFrame frame = StereoFrame::load(Sample{(mid + side) * gain, (mid - side) * gain}).clamped();
    frame.storeFloats(floats + 2 * i);
    frame.storePcm(pcm + 4 * i);
  }
}

}  // namespace trackplay::api
