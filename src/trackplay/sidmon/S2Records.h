#pragma once

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaRecords.h"
#include "trackplay/sidmon/SMRow.h"

namespace trackplay {

// One track position of one voice: a pattern (after loading, the index of its first row), a note
// transpose and an instrument transpose.
struct S2Step : AmigaStep {
  int soundTranspose = 0;
};

// An instrument: three lists (samples, note offsets, period offsets) stepped at their own speeds,
// an envelope and a pitch bend.
struct S2Instrument {
  int wave = 0;  // start index in the wave lists
  int waveLen = 0;
  int waveSpeed = 0;
  int waveDelay = 0;
  int arpeggio = 0;
  int arpeggioLen = 0;
  int arpeggioSpeed = 0;
  int arpeggioDelay = 0;
  int vibrato = 0;
  int vibratoLen = 0;
  int vibratoSpeed = 0;
  int vibratoDelay = 0;
  int pitchBend = 0;
  int pitchBendDelay = 0;
  int attackMax = 0;
  int attackSpeed = 0;
  int decayMin = 0;
  int decaySpeed = 0;
  int sustain = 0;
  int releaseMin = 0;
  int releaseSpeed = 0;
};

// A sample with its negation process, which inverts one byte after another of a region as it plays.
struct S2Sample : AmigaSample {
  int negStart = 0;  // chip-memory offset of the negated region
  int negLen = 0;
  int negSpeed = 0;
  int negDir = 0;
  int negOffset = 0;
  int negPos = 0;
  int negCtr = 0;
  int negToggle = 0;
};

struct S2Voice {
  explicit S2Voice(int i) : index(i) {}

  void initialize() {
    S2Voice cleared(index);
    cleared.next = next;
    *this = cleared;
  }

  int index;
  S2Voice* next = nullptr;
  AmigaChannel* channel = nullptr;
  const S2Step* step = nullptr;
  const SMRow* row = nullptr;
  S2Instrument* instr = nullptr;
  int instrument = 0;
  S2Sample* sample = nullptr;
  int enabled = 0;
  int pattern = 0;
  int note = 0;
  int period = 0;
  int volume = 0;
  int original = 0;
  int adsrPos = 0;
  int sustainCtr = 0;
  int pitchBend = 0;
  int pitchBendCtr = 0;
  int noteSlideTo = 0;
  int noteSlideSpeed = 0;
  int waveCtr = 0;
  int wavePos = 0;
  int arpeggioCtr = 0;
  int arpeggioPos = 0;
  int vibratoCtr = 0;
  int vibratoPos = 0;
  int speed = 0;
};

}  // namespace trackplay
