#include "trackplay/core/CoreMixer.h"

#include <algorithm>

#include "trackplay/core/CorePlayer.h"
#include "trackplay/core/StereoFrame.h"

namespace trackplay {

CoreMixer::CoreMixer() { buffer.resize(DEFAULT_BUFFER_SIZE); }

void CoreMixer::bufferSize(int frames) {
  if (frames < MIN_BUFFER_SIZE) return;
  buffer.resize(static_cast<size_t>(frames));
}

void CoreMixer::complete(int value) { completed = value ^ (player ? player->loopSong : 0); }

void CoreMixer::initialize() {
  samplesLeft = 0;
  remains = 0;
  completed = 0;
  for (Sample& s : buffer) s = Sample{};
}

void CoreMixer::deliver(AudioBlock& block, int frames) {
  float* out = block.appendFrames(frames);
  const Sample* in = buffer.data();
  if (player && player->record) {
    const size_t at = wave.data.size();
    wave.data.resize(at + static_cast<size_t>(frames) * 4);
    wave.position(wave.length());
    uint8_t* pcm = wave.data.data() + at;
    for (int i = 0; i < frames; ++i) {
      const StereoFrame frame = StereoFrame::load(in[i]);
      frame.storeFloats(out + 2 * i);
      frame.storePcm(pcm + 4 * i);
    }
  } else {
    for (int i = 0; i < frames; ++i) StereoFrame::load(in[i]).storeFloats(out + 2 * i);
  }
  std::fill_n(buffer.begin(), frames, Sample{});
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
