#pragma once

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaRecords.h"

namespace trackplay {

// A sampled or a synthetic instrument. Table fields are offsets in chip memory (table number x 64);
// for a synthetic one pointer is its waveform's table and length the waveform's length in bytes.
// Controls: 0 off, 1 once through the table, any other value repeating (fxControl picks the FX).
struct BPSample : AmigaSample {
  int synth = 0;
  int table = 0;
  int adsrControl = 0, adsrTable = 0, adsrLen = 0, adsrSpeed = 0;
  int lfoControl = 0, lfoTable = 0, lfoDepth = 0, lfoLen = 0, lfoDelay = 0, lfoSpeed = 0;
  int egControl = 0, egTable = 0, egLen = 0, egDelay = 0, egSpeed = 0;
  int fxControl = 0, fxDelay = 0, fxSpeed = 1;
  int modControl = 0, modTable = 0, modLen = 0, modDelay = 0, modSpeed = 1;
};

struct BPStep : AmigaStep {
  int soundTranspose = 0;
};

struct BPVoice {
  explicit BPVoice(int i) : index(i) {}

  void initialize() {
    BPVoice cleared(index);
    cleared.next = next;
    *this = cleared;
  }

  int index;
  BPVoice* next = nullptr;
  AmigaChannel* channel = nullptr;
  int enabled = 0;
  int restart = 0;
  int note = 0;
  int period = 0;
  int sample = 0;
  int samplePtr = 0;
  int sampleLen = 2;
  int synth = 0;
  int synthPtr = -1;
  int arpeggio = 0;
  int autoArpeggio = 0;
  int autoSlide = 0;
  int vibrato = 0;
  int volume = 0;
  int volumeDef = 0;
  int adsrControl = 0, adsrPtr = 0, adsrCtr = 0;
  int lfoControl = 0, lfoPtr = 0, lfoCtr = 0;
  int egControl = 0, egPtr = 0, egCtr = 0, egValue = 0;
  int fxControl = 0, fxCtr = 0;
  int modControl = 0, modPtr = 0, modCtr = 0;
};

}  // namespace trackplay
