#pragma once

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaRecords.h"

namespace trackplay {

struct FXVoice {
  explicit FXVoice(int i) : index(i) {}

  void initialize() {
    FXVoice cleared(index);
    cleared.next = next;
    *this = cleared;
  }

  int index;
  FXVoice* next = nullptr;
  AmigaChannel* channel = nullptr;
  const AmigaSample* sample = nullptr;
  int enabled = 0;
  int period = 0;  // the row's note value, special codes included
  int effect = 0;
  int param = 0;
  int volume = 0;
  int last = 0;  // the last note started (under 1.945 and 2.0 also the running step's period)
  int slideCtr = 0;
  int slideDir = 0;
  int slideParam = 0;
  int slidePeriod = 0;
  int slideSpeed = 0;  // the slide's centre period; 0: no slide
  int stepPeriod = 0;
  int stepSpeed = 0;  // signed; 0: no step
  int stepWanted = 0;
};

}  // namespace trackplay
