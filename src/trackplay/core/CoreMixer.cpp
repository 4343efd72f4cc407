#include "trackplay/core/CoreMixer.h"

#include "trackplay/core/CorePlayer.h"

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

namespace {
int16_t toPcm(double v) { return static_cast<int16_t>(v < 0 ? v * 32768.0 : v * 32767.0); }
}  // namespace

void CoreMixer::deliver(AudioBlock& block, int frames) {
  float* out = block.appendFrames(frames);
  uint8_t* pcm = nullptr;
  if (player && player->record) {
    const size_t at = wave.data.size();
    wave.data.resize(at + static_cast<size_t>(frames) * 4);
    wave.position(wave.length());
    pcm = wave.data.data() + at;
  }
  for (int i = 0; i < frames; ++i) {
    Sample& s = buffer[static_cast<size_t>(i)];
    if (pcm) {
      const auto l = static_cast<uint16_t>(toPcm(s.l));
      const auto r = static_cast<uint16_t>(toPcm(s.r));
      pcm[4 * i] = static_cast<uint8_t>(l);
      pcm[4 * i + 1] = static_cast<uint8_t>(l >> 8);
      pcm[4 * i + 2] = static_cast<uint8_t>(r);
      pcm[4 * i + 3] = static_cast<uint8_t>(r >> 8);
    }
    out[2 * i] = static_cast<float>(s.l);
    out[2 * i + 1] = static_cast<float>(s.r);
    s = Sample{};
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
