#pragma once

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaRecords.h"

namespace trackplay {

// One voice: a pattern cursor, and the frequency and volume programs that shape its note every tick.
struct FCVoice {
  explicit FCVoice(int i) : index(i) {}

  void initialize() {
    FCVoice cleared(index);
    cleared.next = next;
    *this = cleared;
  }

  // One step of a volume bend; it acts on every other step.
  void volumeBend() {
    volBendFlag ^= 1;
    if (!volBendFlag) return;
    --volBendTime;
    volume += volBendSpeed;
    if (volume < 0 || volume > 64) volBendTime = 0;
  }

  int index;
  FCVoice* next = nullptr;
  AmigaChannel* channel = nullptr;
  const AmigaSample* sample = nullptr;
  int enabled = 0;
  int pattern = 0;
  int transpose = 0;
  int soundTranspose = 0;
  int patStep = 0;
  int frqPos = 0;
  int frqStep = 0;
  int frqSustain = 0;
  int frqTranspose = 0;
  int volPos = 0;
  int volStep = 0;
  int volCtr = 1;
  int volSpeed = 1;
  int volSustain = 0;
  int note = 0;
  int pitch = 0;
  int volume = 0;
  int portamentoFlag = 0;
  int portamento = 0;
  int pitchBendFlag = 0;
  int pitchBendSpeed = 0;
  int pitchBendTime = 0;
  int volBendFlag = 0;
  int volBendSpeed = 0;
  int volBendTime = 0;
  int vibratoFlag = 0;
  int vibratoSpeed = 0;
  int vibratoDepth = 0;
  int vibratoDelay = 0;
  int vibrato = 0;
};

}  // namespace trackplay
