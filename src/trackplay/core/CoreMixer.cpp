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

long long CoreMixer::skip(long long frames) {
  // A player that has not started has no song state to run on.
  if (frames <= 0 || !player || !(player->isPlaying() || player->isPaused())) return 0;
  return player->quality && hasAccuratePath() ? skipAccurate(frames) : skipFast(frames);
}

void CoreMixer::rate(int hz) {
  const int clamped = std::clamp(hz, MIN_RATE, MAX_RATE);
  const double stepScale = static_cast<double>(outputRate) / clamped;
  outputRate = clamped;
  retune(stepScale);
}

namespace {
// NaN leaves a factor as it was; anything else is clamped into the range.
bool clampFactor(double& factor) {
  if (std::isnan(factor)) return false;
  factor = std::clamp(factor, CoreMixer::MIN_FACTOR, CoreMixer::MAX_FACTOR);
  return true;
}
}  // namespace

void CoreMixer::tempoFactor(double factor) {
  if (clampFactor(factor)) tempoScale = factor;
}

void CoreMixer::pitchFactor(double factor) {
  if (!clampFactor(factor)) return;
  const double stepScale = factor / pitchScale;
  pitchScale = factor;
  retune(stepScale);
}

void CoreMixer::repeats(int passes) {
  repeatCount = std::max(passes, -1);
  repeatsLeft = repeatCount;
}

void CoreMixer::complete(int value) {
  const int loop = player ? player->loopSong : 0;
  if (value && !loop && (repeatsLeft != 0 || endTick == ticksBegun)) {
    // A pass has ended with another to play: the song goes on as with loopSong.
    if (endTick != ticksBegun && repeatsLeft > 0) --repeatsLeft;
    endTick = ticksBegun;
    completed = 0;
    return;
  }
  completed = value ^ loop;
}

double CoreMixer::tickAtRate() const {
  // Multiplied first, so that a whole tick stays whole where the rates allow (882 frames are 960 at
  // 48 kHz), and stays what the replayer gave at OUTPUT_RATE.
  return samplesTick * outputRate / (OUTPUT_RATE * tempoScale);
}

int CoreMixer::tickFrames() const { return std::max(static_cast<int>(tickAtRate()), 1); }

int CoreMixer::nextTickFrames() {
  // A tick of no frames would stall the loop; bad tempos play at one frame per tick instead.
  const double frames = tickAtRate();
  if (!(frames >= 1)) {
    tickCarry = 0;
    return 1;
  }
  const double exact = std::min(frames, static_cast<double>(INT_MAX - 1)) + tickCarry;
  const double whole = std::floor(exact);
  tickCarry = exact - whole;
  return static_cast<int>(whole);
}

void CoreMixer::initialize() {
  samplesLeft = 0;
  tickCarry = 0;
  remains = 0;
  completed = 0;
  repeatsLeft = repeatCount;
  ticksBegun = 0;
  endTick = -1;
  framesOut = 0;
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
  // An odd count leaves one frame over: of 5 frames, the pairs cover 0 to 3 and frame 4 is
  // converted here, to float 8 and PCM byte 16.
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
    // Resizing the data directly does not move the stream's position, so it is set to the new end
    // by hand.
    wave.position(wave.length());
    convertFrames<true>(buffer.data(), frames, out, wave.data.data() + at);
  } else {
    convertFrames<false>(buffer.data(), frames, out, nullptr);
  }
}

ByteStream CoreMixer::waveHeader(uint32_t bytes, int rate) {
  ByteStream file({}, Endian::Little);
  file.writeString("RIFF");
  file.writeInt(bytes + 36);
  file.writeString("WAVE");
  file.writeString("fmt ");
  file.writeInt(16);
  file.writeShort(1);
  file.writeShort(2);
  file.writeInt(static_cast<uint32_t>(rate));
  file.writeInt(static_cast<uint32_t>(rate) * 4);
  file.writeShort(4);
  file.writeShort(16);
  file.writeString("data");
  file.writeInt(bytes);
  return file;
}

ByteStream CoreMixer::waveform() const {
  ByteStream file = waveHeader(static_cast<uint32_t>(wave.length()), outputRate);
  file.writeBytes(wave.data.data(), wave.length());
  file.position(0);
  return file;
}

}  // namespace trackplay
