#pragma once

#include <array>

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaRecords.h"

namespace trackplay {

// An instrument: a sampled sound or 256-byte waveforms switched by a wave table, with table-driven
// volume and vibrato.
struct D2Sample : AmigaSample {
  std::array<int, 15> volumes{};   // five segments of (speed, target level 0 to 255, sustain ticks)
  std::array<int, 15> vibratos{};  // five segments of (step, length in ticks, sustain ticks)
  int pitchBend = 0;
  int synth = 0;  // negative: sampled
  int index = 0;  // synthetic: the wave table's delay in ticks; sampled: its sample data block
  std::array<int, 48> table{};
};

struct D2Voice {
  explicit D2Voice(int i) : index(i) {}

  void initialize() {
    D2Voice cleared(index);
    cleared.next = next;
    *this = cleared;
  }

  int index;
  D2Voice* next = nullptr;
  AmigaChannel* channel = nullptr;
  const D2Sample* sample = nullptr;
  int trackPtr = 0;  // first step of its list
  int trackPos = 0;
  int trackLen = 0;  // step count
  int restart = 0;
  int listEnd = 0;  // 1 while the voice plays the last step of its list
  int patternPos = 0;
  AmigaStep step;
  const AmigaRow* row = nullptr;
  int note = 0;
  int period = 0;       // the note's period
  int finalPeriod = 0;  // the period before vibrato
  int arpeggioPtr = 0;  // first entry of the selected arpeggio table
  int arpeggioPos = 0;
  int pitchBend = 0;
  int portamento = 0;
  int tableCtr = 0;
  int tablePos = 0;
  int vibratoCtr = 0;
  int vibratoDir = 0;  // 0: adding, -1: subtracting
  int vibratoPos = 0;  // segment start 0, 3, 6, 9 or 12
  int vibratoPeriod = 0;
  int vibratoSustain = 0;
  int volume = 0;  // envelope level 0 to 255
  int volumeMax = 63;
  int volumePos = 0;  // segment start
  int volumeSustain = 0;
};

}  // namespace trackplay
