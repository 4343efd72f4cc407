#pragma once

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaRecords.h"

namespace trackplay {

struct STVoice {
  explicit STVoice(int i) : index(i) {}

  void initialize() {
    STVoice cleared(index);
    cleared.next = next;
    *this = cleared;
  }

  int index;
  STVoice* next = nullptr;
  AmigaChannel* channel = nullptr;
  const AmigaSample* sample = nullptr;
  int enabled = 0;
  int period = 0;  // what the slides work on: the row's note, 0 on a row without one
  int last = 0;    // the period of the last note started
  int effect = 0;
  int param = 0;
};

}  // namespace trackplay
