#include "trackplay/core/CoreMixer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "trackplay/core/CorePlayer.h"
#include "trackplay/core/StereoFrame.h"

namespace trackplay {

CoreMixer::CoreMixer() { buffer.resize(DEFAULT_BUFFER_SIZE); }

void CoreMixer::bufferSize(int frames) {
  if (frames < MIN_BUFFER_SIZE) return;
  buffer.resize(static_cast<size_t>(frames));
}

void CoreMixer::complete(int value) { completed = value ^ (player ? player->loopSong : 0); }

int CoreMixer::nextTickFrames() {
  // A tick of no frames would stall the loop; bad tempos play at one frame per tick instead.
  if (!(samplesTick >= 1)) {
    tickCarry = 0;
    return 1;
  }
  const double exact = std::min(samplesTick, static_cast<double>(INT_MAX - 1)) + tickCarry;
  const double whole = std::floor(exact);
  tickCarry = exact - whole;
  return static_cast<int>(whole);
}

void CoreMixer::initialize() {
  samplesLeft = 0;
  tickCarry = 0;
  remains = 0;
  completed = 0;
  for (Sample& s : buffer) s = Sample{};
}

namespace {

// Clamps frames into -1 ... 1 and writes them as floats to out and, when PCM, as 16-bit pairs to pcm,
// clearing each frame for the next block as it goes; two frames at a time, so that the vector
// conversions work on full registers.
template <bool PCM>
void convertFrames(Sample* in, int frames, float* out, uint8_t* pcm) {
  int i = 0;
  for (; i + 1 < frames; i += 2) {
    const StereoFrame first = StereoFrame::load(in[i]).clamped();
    const StereoFrame second = StereoFrame::load(in[i + 1]).clamped();
    in[i] = Sample{};
    in[i + 1] = Sample{};
    StereoFrame::storeFloats(first, second, out + 2 * i);
    if constexpr (PCM) StereoFrame::storePcm(first, second, pcm + 4 * i);
  }
  if (i < frames) {
    const StereoFrame last = StereoFrame::load(in[i]).clamped();
    in[i] = Sample{};
    last.storeFloats(out + 2 * i);
    if constexpr (PCM) last.storePcm(pcm + 4 * i);
  }
}

}  // namespace

void CoreMixer::deliver(AudioBlock& block, int frames) {
  float* out = block.appendFrames(frames);
  if (player && player->record) {
    const size_t at = wave.data.size();
    wave.data.resize(at + static_cast<size_t>(frames) * 4);
    wave.position(wave.length());
    convertFrames<true>(buffer.data(), frames, out, wave.data.data() + at);
  } else {
    convertFrames<false>(buffer.data(), frames, out, nullptr);
  }
}

ByteStream CoreMixer::waveHeader(uint32_t bytes) {
  ByteStream file({}, Endian::Little);
  file.writeString("RIFF");
  file.writeInt(bytes + 36);
  file.writeString("WAVE");
  file.writeString("fmt ");
  file.writeInt(16);
  file.writeShort(1);
  file.writeShort(2);
  file.writeInt(44100);
  file.writeInt(176400);
  file.writeShort(4);
  file.writeShort(16);
  file.writeString("data");
  file.writeInt(bytes);
  return file;
}

ByteStream CoreMixer::waveform() const {
  ByteStream file = waveHeader(static_cast<uint32_t>(wave.length()));
  file.writeBytes(wave.data.data(), wave.length());
  file.position(0);
  return file;
}

}  // namespace trackplay
