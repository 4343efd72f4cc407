#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trackplay/core/AmigaChannel.h"
#include "trackplay/core/AmigaRecords.h"

namespace trackplay {

struct DMSong {
  std::string title;
  int speed = 0;     // the speed byte: the first row lasts it whole, later rows its two nibbles in turn
  int length = 0;    // positions x 4
  int loop = 0;      // stored; playback does not use it
  int loopStep = 0;  // position x 4 at which the song starts again
  std::vector<AmigaStep> tracks;  // four a position, in voice order; pattern holds number x 64
};

// An instrument: a 128-byte waveform (wave 0 to 31) or a sampled sound (wave 32 and up names sample
// header wave - 32). Envelope and pitch tables are waveforms too.
struct DMSample : AmigaSample {
  int wave = 0;
  int waveLen = 0;  // bytes
  int volumeSpeed = 0;
  int volumeLoop = 0;
  int arpeggio = 0;  // table 1 to 7; 0 = none
  int pitch = 0;     // waveform of the pitch table; 0 = none
  int pitchDelay = 0;
  int pitchLoop = 0;
  int pitchSpeed = 0;  // stored; playback does not use it
  int finetune = 0;    // offset into the period table: finetune x 64
  int effect = 0;      // wave effect 1 to 15; 0 = none
  int effectStep = 0;
  int effectSpeed = 0;
  int source1 = 0;
  int source2 = 0;
  int effectDone = 0;  // 1 once the effect has run in this tick (voices may share an instrument)
};

struct DMVoice {
  void initialize() {
    DMVoice cleared;
    cleared.channel = channel;
    *this = cleared;
  }

  AmigaChannel* channel = nullptr;  // mixer channel of voices 0 to 3
  DMSample* sample = nullptr;
  AmigaStep step;
  int note = 0;
  int period = 0;  // portamento target
  int val1 = 0;    // effect kind and parameter of the last row with a note
  int val2 = 0;
  int finalPeriod = 0;
  int arpeggioStep = 0;
  int effectCtr = 0;
  int pitch = 0;
  int pitchCtr = 0;
  int pitchStep = 0;
  int portamento = 0;
  int volume = 0;
  int volumeCtr = 0;
  int volumeStep = 0;
  int mixMute = 1;
  int mixPtr = 0;
  int mixEnd = 0;
  int mixSpeed = 0;     // 16.16 fixed point
  int64_t mixStep = 0;  // read offset within the tick; 64 bits, so no runaway step can overflow it
  int mixVolume = 0;
};

}  // namespace trackplay
