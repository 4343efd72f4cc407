#pragma once

#include <array>

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaRecords.h"

namespace trackplay {

// An instrument: a sampled sound or 32-byte waveform windows stepped through by a wave table, each
// with its own envelope, vibrato, arpeggio, pitch bend and portamento.
struct D1Sample : AmigaSample {
  int attackStep = 0;
  int attackDelay = 0;
  int decayStep = 0;
  int decayDelay = 0;
  int sustain = 0;  // ticks
  int releaseStep = 0;
  int releaseDelay = 0;
  int vibratoWait = 0;
  int vibratoStep = 0;
  int vibratoLen = 0;
  int pitchBend = 0;  // signed
  int portamento = 0;
  int synth = 0;  // 1: synthetic
  int tableDelay = 0;
  std::array<int, 8> arpeggio{};
  std::array<int, 48> table{};
};

struct D1Voice {
  // Bits 1 to 3 of status: the envelope phase.
  static constexpr int ATTACK = 0;
  static constexpr int DECAY = 2;
  static constexpr int SUSTAIN = 6;
  static constexpr int RELEASE = 14;
  static constexpr int ENDED = 8;
  static constexpr int PHASE = 14;

  explicit D1Voice(int i) : index(i) {}

  void initialize() {
    D1Voice cleared(index);
    cleared.next = next;
    *this = cleared;
  }

  int index;
  D1Voice* next = nullptr;
  AmigaChannel* channel = nullptr;
  D1Sample* sample = nullptr;
  int trackPos = 0;
  int patternPos = 0;
  int status = 0;  // bit 0: vibrato falling; bits 1 to 3: envelope phase
  int speed = 1;   // ticks left until the next row
  AmigaStep step;
  const AmigaRow* row = nullptr;  // the row whose effect is current
  int note = 0;
  int period = 0;  // portamento state
  int arpeggioPos = 0;
  int pitchBend = 0;
  int tableCtr = 0;
  int tablePos = 0;
  int vibratoCtr = 0;
  int vibratoDir = 0;
  int vibratoPos = 0;
  int vibratoPeriod = 0;
  int volume = 0;
  int attackCtr = 0;
  int decayCtr = 0;
  int releaseCtr = 0;
  int sustain = 1;
};

}  // namespace trackplay
