#pragma once

#include <algorithm>
#include <functional>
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
  static constexpr int MIN_RATE = 8000;
  static constexpr int MAX_RATE = 384000;
  static constexpr double MIN_FACTOR = 0.25;
  static constexpr double MAX_FACTOR = 4.0;

  CoreMixer();
  virtual ~CoreMixer() = default;
  CoreMixer(const CoreMixer&) = delete;
  CoreMixer& operator=(const CoreMixer&) = delete;

  int bufferSize() const { return static_cast<int>(buffer.size()); }
  // Values below MIN_BUFFER_SIZE are ignored.
  void bufferSize(int frames);

  // The output rate in frames per second, MIN_RATE ... MAX_RATE (values outside are clamped); 44 100
  // by default. The voices are mixed at this rate, and the replayers' ticks, which they give in frames at
  // OUTPUT_RATE, last as long at every rate. May be changed before play or between blocks.
  int rate() const { return outputRate; }
  void rate(int hz);

  // Ticks last 1 / factor as long as the song asks (1: the song's own tempo), MIN_FACTOR ... MAX_FACTOR.
  double tempoFactor() const { return tempoScale; }
  void tempoFactor(double factor);

  // Every voice plays factor times as fast (1: as the song asks), MIN_FACTOR ... MAX_FACTOR.
  double pitchFactor() const { return pitchScale; }
  void pitchFactor(double factor);

  // How often the song plays on after reaching its end: 0 not at all (it completes), n that many more
  // passes, -1 (or less) for ever. Counted from each playback's start. The player's loopSong, when set,
  // overrides it and plays for ever.
  int repeats() const { return repeatCount; }
  void repeats(int passes);

  // Runs the song on by frames output frames without producing any, leaving player and mixer as
  // rendering them would have (so the frames read next are those a render from the start gives there,
  // equal or within rounding), on the path play() attached. Returns the frames skipped: fewer when the
  // song completes first, and then what follows is what a render delivers after its last block. The
  // player must be playing or paused (a stopped one skips nothing): play() it (on an OfflineOutput,
  // say) first; to go back, stop() and play() again. Nothing is captured. Allocates nothing.
  long long skip(long long frames);

  // The output frames produced or skipped since the playback's start.
  long long framePosition() const { return framesOut; }

  // Told at the start of every tick, rendered or skipped, once the replayer has run it, with the output
  // frames produced or skipped before it. A null observer clears it.
  using TickObserver = std::function<void(long long frame)>;
  void onTick(TickObserver observer) { tickObserver = std::move(observer); }

  int complete() const { return completed; }
  // A replayer writes 1 when its song has reached its end. With loopSong set the song goes on (the value
  // stored is value XOR loopSong); otherwise it goes on while repeats are left, and then completes.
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
  static ByteStream waveHeader(uint32_t dataBytes, int rate = OUTPUT_RATE);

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

  // skip() on each path. skipFrames is their loop: advanceRun moves every voice on by count frames
  // without mixing them; the frames that settleFrames asks for are mixed and finished instead (and
  // thrown away).
  virtual long long skipFast(long long frames) = 0;
  virtual long long skipAccurate(long long frames) { return skipFast(frames); }
  template <class BeginTick, class AdvanceRun, class MixRun, class OutputStage>
  long long skipFrames(long long frames, BeginTick beginTick, AdvanceRun advanceRun, MixRun mixRun,
                       OutputStage outputStage);
  // How many frames before the end of a tick (or, with atTarget, before the skip's target) must be
  // mixed for the state that depends on the sound itself (filters) to be what rendering leaves.
  virtual int settleFrames(bool atTarget) const {
    (void)atTarget;
    return 0;
  }

  // The whole frames at the output rate of a tick of samplesTick (at least 1), for ramps that last a tick.
  int tickFrames() const;

  // Called when the rate or the pitch factor has changed, for the values a mixer derives from them.
  // stepScale is what the change does to every voice's step per output frame.
  virtual void retune(double stepScale) { (void)stepScale; }

  std::vector<Sample> buffer;

 private:
  // Begins a tick that starts after frame output frames.
  template <class BeginTick>
  void startTick(BeginTick& beginTick, long long frame);
  // samplesTick in frames at the output rate.
  double tickAtRate() const;
  // The frames of the tick that begins now, the carried fraction taken into account.
  int nextTickFrames();
  void deliver(AudioBlock& block, int frames);

  double tickCarry = 0;
  int outputRate = OUTPUT_RATE;
  double tempoScale = 1;
  double pitchScale = 1;
  int repeatCount = 0;
  int repeatsLeft = 0;
  // Ticks begun since initialize, and the one in which the song last reached its end: a replayer may
  // signal one end more than once within a tick (the end of its order list, then the row it wraps to),
  // and that is one pass.
  long long ticksBegun = 0;
  long long endTick = -1;
  long long framesOut = 0;
  TickObserver tickObserver;
};

template <class BeginTick>
void CoreMixer::startTick(BeginTick& beginTick, long long frame) {
  ++ticksBegun;
  beginTick();
  if (tickObserver) tickObserver(frame);
  samplesLeft = nextTickFrames();
}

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
      startTick(beginTick, framesOut + pos);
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
  framesOut += n;
}

template <class BeginTick, class AdvanceRun, class MixRun, class OutputStage>
long long CoreMixer::skipFrames(long long frames, BeginTick beginTick, AdvanceRun advanceRun, MixRun mixRun,
                                OutputStage outputStage) {
  long long done = 0;
  while (done < frames) {
    if (samplesLeft == 0) {
      // The song's final tick is over; nothing follows it.
      if (completed) break;
      startTick(beginTick, framesOut + done);
    }
    const int run = static_cast<int>(std::min<long long>(samplesLeft, frames - done));
    // Nothing is heard after the song's final tick, so its end needs no settling.
    const bool final = completed && run == samplesLeft;
    const int mixed = final ? 0 : std::min({settleFrames(run == frames - done), run, bufferSize()});
    advanceRun(run - mixed);
    if (mixed > 0) {
      mixRun(0, mixed);
      outputStage(mixed);
      std::fill_n(buffer.begin(), mixed, Sample{});
    }
    done += run;
    samplesLeft -= run;
  }
  // What is left of the final tick is delivered by the next blocks.
  if (completed) remains = samplesLeft;
  framesOut += done;
  return done;
}

}  // namespace trackplay
