/*
 * Keeps one voice's state from tick to tick; initialize clears it all except index and next, which
 * hold the chain of voices together.
 */
#pragma once

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaRecords.h"

namespace trackplay {

struct MKVoice {
  explicit MKVoice(int i) : index(i) {}

  void initialize() {
    MKVoice cleared(index);
    cleared.next = next;
    *this = cleared;
  }

  int index;
  MKVoice* next = nullptr;
  AmigaChannel* channel = nullptr;
  const AmigaSample* sample = nullptr;
  int enabled = 0;
  int period = 0;
  int effect = 0;
  int param = 0;
  int volume = 0;
  int portaDir = 0;
  // 0 while no slide is set.
  int portaPeriod = 0;
  int portaSpeed = 0;
  int vibratoPos = 0;
  int vibratoSpeed = 0;
};

}  // namespace trackplay
