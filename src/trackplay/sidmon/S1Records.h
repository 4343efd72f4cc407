#pragma once

#include <array>

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaRecords.h"

namespace trackplay {

// An instrument: a wave-list sound (waveform 0 to 15) or a sampled one (16 and up), with its envelope,
// arpeggio, pitch fall and phase modulation.
struct S1Sample : AmigaSample {
  int waveform = 0;
  std::array<int, 16> arpeggio{};
  int attackSpeed = 0;
  int attackMax = 0;
  int decaySpeed = 0;
  int decayMin = 0;
  int sustain = 0;
  int releaseSpeed = 0;
  int releaseMin = 0;
  int phaseShift = 0;
  int phaseSpeed = 0;
  int finetune = 0;  // offset of the instrument's block in the period table (finetune x 67)
  int pitchFall = 0;
};

struct S1Voice {
  explicit S1Voice(int i) : index(i) {}

  void initialize() {
    S1Voice cleared(index);
    cleared.next = next;
    *this = cleared;
  }

  int index;
  S1Voice* next = nullptr;
  AmigaChannel* channel = nullptr;
  int step = 0;
  int row = 0;
  int sample = 0;
  int samplePtr = -1;
  int sampleLen = 0;
  int note = 0;
  int noteTimer = 0;
  int period = 39321;
  int volume = 0;
  int bendTo = 0;
  int bendSpeed = 0;
  int arpeggioCtr = 0;
  int envelopeCtr = 0;
  int pitchCtr = 0;
  int pitchFallCtr = 0;
  int sustainCtr = 0;
  int phaseTimer = 0;
  int phaseSpeed = 0;
  int wavePos = 0;
  int waveList = 0;
  int waveTimer = 0;
  int waitCtr = 0;
};

}  // namespace trackplay
