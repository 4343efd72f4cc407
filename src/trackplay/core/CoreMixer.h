#pragma once

#include <algorithm>
#include <vector>

#include "trackplay/core/AudioOutput.h"
#include "trackplay/core/ByteStream.h"
#include "trackplay/core/Sample.h"

namespace trackplay {

class CorePlayer;

// Base of the two mixers: the mixing buffer, the tick clock, the song-end bookkeeping, the WAV
// capture and the pull loop that both block producers share.
class CoreMixer {
 public:
  static constexpr int DEFAULT_BUFFER_SIZE = 8192;
  static constexpr int MIN_BUFFER_SIZE = 2048;

  CoreMixer();
  virtual ~CoreMixer() = default;
  CoreMixer(const CoreMixer&) = delete;
  CoreMixer& operator=(const CoreMixer&) = delete;

  int bufferSize() const { return static_cast<int>(buffer.size()); }
  // Values below MIN_BUFFER_SIZE are ignored.
  void bufferSize(int frames);

  int complete() const { return completed; }
  // Stores value XOR the bound player's loopSong.
  void complete(int value);

  virtual void initialize();
  virtual void reset() {}

  // The block producers. Only the PC mixer has an interpolating path; elsewhere accurate is fast.
  virtual void fast(AudioBlock& block) = 0;
  virtual void accurate(AudioBlock& block) { fast(block); }
  virtual bool hasAccuratePath() const { return false; }

  // A new WAV file of the capture, little-endian, positioned at 0.
  ByteStream waveform() const;
  // The 44-byte header of a WAV file holding dataBytes of capture, for writers that drain the capture
  // into a file as it grows.
  static ByteStream waveHeader(uint32_t dataBytes);

  CorePlayer* player = nullptr;  // not owned: the replayer bound last
  // The length of a tick as the replayers give it: frames at 44 100 Hz, and a fraction of one where the
  // tracker's timer does not divide the frame rate. The fraction is carried from tick to tick, so that
  // the ticks keep the timer's pace however long the song.
  double samplesTick = 0;
  int samplesLeft = 0;
  int remains = 0;
  int completed = 0;
  ByteStream wave{{}, Endian::Little};

 protected:
  // The pull loop. beginTick runs the player's tick; mixRun adds every voice into frames
  // [pos, pos + count); outputStage finishes frames [0, count) before they are clamped into -1 ... 1
  // and delivered.
  template <class BeginTick, class MixRun, class OutputStage>
  void pull(AudioBlock& block, BeginTick beginTick, MixRun mixRun, OutputStage outputStage);

  std::vector<Sample> buffer;

 private:
  // The frames of the tick that begins now, the carried fraction taken into account.
  int nextTickFrames();
  void deliver(AudioBlock& block, int frames);

  double tickCarry = 0;
};

template <class BeginTick, class MixRun, class OutputStage>
void CoreMixer::pull(AudioBlock& block, BeginTick beginTick, MixRun mixRun, OutputStage outputStage) {
  const int size = bufferSize();
  int n = size;
  if (completed) {
    // The last tick may be longer than the buffer (a very low tempo): it comes out over as many
    // blocks as it needs, none larger than the buffer.
    if (remains == 0) return;
    n = std::min(remains, size);
    remains -= n;
  }
  int pos = 0;
  while (pos < n) {
    if (samplesLeft == 0) {
      beginTick();
      samplesLeft = nextTickFrames();
      if (completed) {
        n = pos + samplesLeft;
        if (n > size) {
          remains = n - size;
          n = size;
        }
      }
    }
    int c = samplesLeft;
    if (pos + c >= n) c = n - pos;
    mixRun(pos, c);
    pos += c;
    samplesLeft -= c;
  }
  outputStage(n);
  deliver(block, n);
}

}  // namespace trackplay
