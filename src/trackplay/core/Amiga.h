#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaFilter.h"
#include "trackplay/core/CoreMixer.h"

namespace trackplay {

// The Amiga mixer: four DMA voices reading one flat chip memory, hard-panned 0/3 left and 1/2 right,
// at a PAL or NTSC clock, through the output filters of the chosen machine model.
class Amiga : public CoreMixer {
 public:
  static constexpr int MODEL_A500 = 0;
  static constexpr int MODEL_A1200 = 1;
  static constexpr double PAL_CLOCK = 80.428458;
  static constexpr double NTSC_CLOCK = 81.1688208;
  static constexpr double DEFAULT_MASTER = 0.00390625;

  Amiga();

  // Master volume as songs set it: 1 to 64 (higher is capped), 0 or below is silence.
  void volume(int value);

  // Appends length sample bytes from the stream (at position, or at the stream's position when
  // position is -1) to chip memory and returns where they begin. Bytes the stream lacks become zeros.
  int store(ByteStream& stream, int length, int position = -1);

  void initialize() override;
  void reset() override;
  void fast(AudioBlock& block) override;

  AmigaFilter filter;
  int model = MODEL_A1200;
  std::vector<int> memory;
  std::array<AmigaChannel, 4> channels{AmigaChannel(0), AmigaChannel(1), AmigaChannel(2), AmigaChannel(3)};
  int loopPtr = 0;
  int loopLen = 4;
  double clock = 0;
  double master = DEFAULT_MASTER;

 protected:
  // The clock per frame, the fetches a frame may take, the delays' length and the filters' coefficients.
  void retune(double stepScale) override;
  long long skipFast(long long frames) override;
  int settleFrames(bool atTarget) const override;

 private:
  // A DMA timer while a run is mixed: whole frames (rounded down) and a 64-bit binary fraction. The
  // voice's timer and step convert exactly; the sums are exact too, where the voice's own arithmetic
  // rounds, but they differ from it far below the frame boundaries that decide when a fetch happens.
  // Integer adds keep each fetch from waiting long on the one before it.
  struct Timer {
    int64_t whole;
    uint64_t part;

    static Timer of(double value);
    double value() const;
    void add(const Timer& step) {
      part += step.part;
      whole += step.whole + (part < step.part ? 1 : 0);
    }
  };

  // One voice's DMA while a run of frames is mixed: its position and timer, and what it adds to the mix.
  struct Dma {
    AmigaChannel* voice;
    int i;  // the frame the DMA stands at
    int audloc;
    int audcnt;
    Timer timer;
    Timer step;
    double heldL;
    double heldR;
    double lgain;
    double rgain;
    bool audible;
  };

  // The output stage of frames [0, count): the voices' levels added in, then the filters.
  void finish(int count);
  // A buffer resized while playing needs as many changes; the only allocation the loop can make, and it
  // is the caller's doing.
  void fitChanges();
  void mixRun(int pos, int count);
  // Moves every voice on by count frames, as mixRun would, without mixing.
  void advanceRun(int count);
  // Takes a voice's changes since its last run into account (into changes, unless that is null) and,
  // if its DMA runs, sets up the run of frames [0, count) in run; false when there is nothing to fetch.
  bool begin(AmigaChannel& voice, Sample* changes, int count, Dma& run);
  // Frames of the voice's start-up delay that pass within a run of count frames.
  int delayFrames(AmigaChannel& voice, int count) const;
  // Notes where in the block the LED filter is switched, for finish.
  void noteLed(int pos);
  // Runs the DMA to frame count; with MIX, recording the changes of its output in changes; SEVERAL
  // when a frame may take several bytes. Out of line: inlined into its callers, its copy of the run no
  // longer stays in registers and renders take some 8% longer.
  template <bool MIX, bool SEVERAL>
  [[gnu::noinline]] void fetchRun(Dma& run, Sample* changes, int count) const;
  void advanceFetches(Dma& run, int count) const;
  void fetchBytes(Dma& run, long long fetches) const;
  // The sum of the voices' held outputs.
  Sample heldLevels() const;
  static void end(const Dma& run);
  // Adds the voices' levels into frames [0, count).
  void integrate(int count);

  // Each voice holds its output between fetches, so the sum of the voices is a step function: the mix
  // records only where it changes (changes) and integrates once per block, starting from level.
  std::vector<Sample> changes;
  Sample level;

  // Where the LED filter was switched in the block being mixed: the frames from each span's start on
  // are filtered as the song had it then. There is at most one span a run of frames.
  struct LedSpan {
    int start;
    bool on;
  };
  std::vector<LedSpan> ledSpans;
  int ledSpanCount = 0;

  // What the output rate and the pitch factor make of the voices' timing: the clock per output frame is
  // clock x clockScale; a frame may fetch up to fetchesPerFrame bytes (one per frame at OUTPUT_RATE, as
  // many as fit into a frame's time at that pace below it); the replayers' delays are counted in frames
  // at OUTPUT_RATE, delayScale output frames each.
  double clockScale = 1;
  int fetchesPerFrame = 1;
  double delayScale = 1;

  bool memoryFixed = false;
};

}  // namespace trackplay
