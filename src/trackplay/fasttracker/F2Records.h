#pragma once

#include <array>
#include <string>
#include <vector>

#include "trackplay/core/SBChannel.h"
#include "trackplay/core/SBSample.h"

namespace trackplay {

// One pattern cell. Every field is 0 when the file leaves it out.
struct F2Row {
  int note = 0;        // 1 ... 96 = C-0 ... B-7, 97 = key-off
  int instrument = 0;  // 0 = none
  int volume = 0;      // the volume-column byte
  int effect = 0;
  int param = 0;
};

// The cells of row r and channel c sit at r * channels + c. A pattern stored without packed data keeps
// no cells at all: it plays as empty, and so does any cell index beyond what was read, which keeps
// breaks to rows past a pattern's end inside the data.
struct F2Pattern {
  const F2Row& cell(int index) const {
    static const F2Row EMPTY;
    return index >= 0 && index < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(index)] : EMPTY;
  }

  std::vector<F2Row> rows;
  int length = 0;  // rows
  int size = 0;    // rows * channels
};

struct F2Point {
  int frame = 0;
  int value = 0;
};

// An envelope definition.
struct F2Data {
  std::array<F2Point, 12> points{};
  int total = 0;
  int sustain = 0;
  int loopStart = 0;
  int loopEnd = 0;
  int flags = 0;
};

struct F2Sample : SBSample {
  int finetune = 0;  // -128 ... 127
  int panning = 0;   // 0 ... 255
  int relative = 0;  // relative note in semitones
};

struct F2Instrument {
  std::string name;
  std::vector<F2Sample> samples;  // empty: the place of an instrument without samples
  std::array<int, 96> noteSamples{};
  int fadeout = 0;
  F2Data volData;
  F2Data panData;
  int volEnabled = 0;
  int panEnabled = 0;
  int vibratoType = 0;
  int vibratoSweep = 0;
  int vibratoSpeed = 0;
  int vibratoDepth = 0;
};

// The running state of one envelope of one voice.
struct F2Envelope {
  void reset() { *this = F2Envelope{}; }

  int value = 0;
  int position = 0;
  int frame = 0;
  int delta = 0;
  int fraction = 0;  // value * 256
  int stopped = 0;
  int held = 0;  // has held at the sustain point
};

// One channel of the song: what the sequencer and the effects know of it, and the update requests it
// hands its mixer voice after each tick.
struct F2Voice {
  static constexpr int PORTA_NONE = 0;
  static constexpr int PORTA_DOWN = 1;
  static constexpr int PORTA_UP = 2;

  // The parts of a note that come with an instrument number.
  void reset();
  void vibrato();
  void tremolo();
  void tremor();
  void aimPortamento(int target);
  void tonePortamento();
  int autoVibrato();

  int index = 0;
  F2Voice* next = nullptr;
  SBChannel* channel = nullptr;
  int flags = 0;
  int delay = 0;  // the row's note waits for a note delay
  const F2Instrument* instrument = nullptr;
  const F2Instrument* playing = nullptr;
  const F2Sample* sample = nullptr;
  int sampleOffset = 0;
  int offsetMemory = 0;  // the last sample offset parameter
  int note = 0;
  int lastNote = 0;  // the last note started, as the pattern names it
  int period = 0;
  int finetune = 0;
  int arpDelta = 0;
  int vibDelta = 0;
  int keyoff = 0;
  int volume = 0;
  int volDelta = 0;
  int volEnabled = 0;
  int panEnabled = 0;
  F2Envelope volEnvelope;
  F2Envelope panEnvelope;
  int fadeEnabled = 0;
  int fadeDelta = 0;
  int fadeVolume = 0;
  int panning = 0;
  int volSlide = 0;
  int volSlideMaster = 0;
  int fineSlideU = 0;
  int fineSlideD = 0;
  int panSlide = 0;
  int portaU = 0;
  int portaD = 0;
  int finePortaU = 0;
  int finePortaD = 0;
  int xtraPortaU = 0;
  int xtraPortaD = 0;
  int portaPeriod = 0;
  int portaDir = 0;  // PORTA_UP: towards smaller periods (higher notes), PORTA_DOWN: towards larger
  int portaSpeed = 0;
  int glissando = 0;
  int glissPeriod = 0;
  int vibratoPos = 0;
  int vibratoSpeed = 0;
  int vibratoDepth = 0;
  int vibratoReset = 0;
  int tremoloPos = 0;
  int tremoloSpeed = 0;
  int tremoloDepth = 0;
  int waveControl = 0;
  int tremorPos = 0;
  int tremorOn = 0;
  int tremorOff = 0;
  int tremorSilent = 0;  // the tremor has muted the output
  int retrigx = 0;
  int retrigy = 0;
  int retrigCount = 0;  // ticks since the last multi-retrig
  int patternLoop = 0;
  int patternLoopRow = 0;
  int autoVibratoPos = 0;
  int autoSweep = 0;
  int autoSweepPos = 0;
};

}  // namespace trackplay
