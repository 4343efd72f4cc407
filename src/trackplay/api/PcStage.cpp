#include "trackplay/api/PcStage.h"

#include "trackplay/core/StereoFrame.h"

namespace trackplay::api {

void PcStage::apply(float* floats, uint8_t* pcm, int frames) const {
  for (int i = 0; i < frames; ++i) {
    // Separation scales what differs between the sides and keeps what they share; each side keeps
    // itself in full at separation 1, exactly.
    const double l = floats[2 * i];
    const double r = floats[2 * i + 1];
    const double own = (1 + separation) * 0.5 * gain;
    const double other = (1 - separation) * 0.5 * gain;
    const StereoFrame frame = StereoFrame::load(Sample{l * own + r * other, r * own + l * other}).clamped();
    frame.storeFloats(floats + 2 * i);
    if (pcm) frame.storePcm(pcm + 4 * i);
  }
}

}  // namespace trackplay::api
