#pragma once

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaRecords.h"

namespace trackplay {

struct PTSample : AmigaSample {
  int finetune = 0;  // offset of the sample's row in the period table (finetune x 37)
  int realLen = 0;   // length in bytes as stored in the file
};

struct PTRow : AmigaRow {
  int step = 0;  // the whole 32-bit cell
};

struct PTVoice {
  explicit PTVoice(int i) : index(i) {}

  void initialize() {
    PTVoice cleared(index);
    cleared.next = next;
    *this = cleared;
  }

  int index;
  PTVoice* next = nullptr;
  AmigaChannel* channel = nullptr;
  const PTSample* sample = nullptr;
  int enabled = 0;
  int step = 0;
  int effect = 0;
  int param = 0;
  int period = 0;
  int volume = 0;
  int pointer = 0;
  int length = 0;
  int loopPtr = 0;
  int repeat = 0;
  int finetune = 0;
  int offset = 0;
  int portaDir = 0;
  int portaPeriod = 0;
  int portaSpeed = 0;
  int glissando = 0;
  int vibratoParam = 0;
  int vibratoPos = 0;
  int vibratoWave = 0;
  int tremoloParam = 0;
  int tremoloPos = 0;
  int tremoloWave = 0;
  int loopCtr = 0;
  int loopPos = 0;
  int funkSpeed = 0;
  int funkPos = 0;
  int funkWave = 0;
};

}  // namespace trackplay
