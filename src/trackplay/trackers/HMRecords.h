#pragma once

#include <array>

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaRecords.h"

namespace trackplay {

// An ordinary sample, or a "Mupp" sample: a bank of 32-byte waveforms that a wave table steps through,
// one waveform per tick, each with its own volume.
struct HMSample : AmigaSample {
  int finetune = 0;  // -128 to 127
  int restart = 0;   // wave-table index at which the sequence starts over
  int waveLen = 0;   // last wave-table index played before starting over
  std::array<int, 64> waves{};
  std::array<int, 64> volumes{};
};

struct HMVoice {
  explicit HMVoice(int i) : index(i) {}

  void initialize() {
    HMVoice cleared(index);
    cleared.next = next;
    *this = cleared;
  }

  int index;
  HMVoice* next = nullptr;
  AmigaChannel* channel = nullptr;
  HMSample* sample = nullptr;
  int enabled = 0;
  int period = 0;
  int effect = 0;
  int param = 0;
  int volume1 = 0;  // the wave table's volume, 64 for ordinary samples
  int volume2 = 0;  // the channel volume that the slides work on
  int handler = 0;  // 1 while a Mupp sample plays
  int portaDir = 0;
  int portaPeriod = 0;
  int portaSpeed = 0;
  int vibratoPos = 0;  // also the step of the megarpeggio
  int vibratoSpeed = 0;
  int wavePos = 0;
};

}  // namespace trackplay
