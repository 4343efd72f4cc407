/*
 * Declares a replayer that turns a tracker module's pattern cells and instruments into updates for
 * mixer voices. The loading functions take one ByteStream by reference, so each continues where
 * the previous one stopped reading, and their call order has to follow the layout of the data.
 * Playing is divided into rows and ticks: the effect and volume column handlers come in pairs, one
 * for a row's first tick and one for its other ticks. These handlers work on an F2Voice passed by
 * reference, while the song position, pending jump and delay are held in the player and shared by
 * the whole song.
 */
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "trackplay/core/SBPlayer.h"
#include "trackplay/core/SongLoop.h"
#include "trackplay/fasttracker/F2Records.h"

namespace trackplay {

// FastTracker II extended modules (XM), also as saved by Sk@le Tracker, MadTracker 2.0, MilkyTracker
// and OpenMPT, played on the PC mixer with either pitch system.
class F2Player : public SBPlayer {
 public:
  // Version numbers start at 1 because trackerVersion returns 0 for a tracker it does not take,
  // and isKnownTracker tests for exactly that. A new version must not use 0.
  static constexpr int FASTTRACKER_20 = 1;
  static constexpr int SKALE_TRACKER = 2;
  static constexpr int MADTRACKER_20 = 3;
  static constexpr int MILKYTRACKER = 4;
  static constexpr int OPENMPT = 5;

  // 97 lies inside the range LOWER_NOTE to HIGHER_NOTE, so a range check alone cannot tell a
  // key-off from a playable note.
  static constexpr int KEYOFF_NOTE = 97;
  static constexpr int LOWER_NOTE = 0;
  static constexpr int HIGHER_NOTE = 118;
  static constexpr int ARPEGGIO_HIGHEST = 96;

  // Envelope flags are separate bits and combine: 5 means the envelope is on and loops, without a
  // sustain point.
  static constexpr int ENVELOPE_ON = 1;
  static constexpr int ENVELOPE_SUSTAIN = 2;
  static constexpr int ENVELOPE_LOOP = 4;

  // Bits that can be joined in one mask; UPDATE_ALL is 1 + 2 + 4 + 8 = 15 and must grow if another
  // bit is added.
  static constexpr int UPDATE_PERIOD = 1;
  static constexpr int UPDATE_VOLUME = 2;
  static constexpr int UPDATE_PANNING = 4;
  static constexpr int UPDATE_TRIGGER = 8;
  static constexpr int UPDATE_ALL = 15;
  static constexpr int SHORT_RAMP = 32;

  // Effect numbers continue past 9 in the letters trackers display: 10 is A, 15 is F, 16 is G and
  // 33 is X.
  static constexpr int FX_ARPEGGIO = 0;
  static constexpr int FX_PORTAMENTO_UP = 1;
  static constexpr int FX_PORTAMENTO_DOWN = 2;
  static constexpr int FX_TONE_PORTAMENTO = 3;
  static constexpr int FX_VIBRATO = 4;
  static constexpr int FX_TONE_PORTA_VOLUME_SLIDE = 5;
  static constexpr int FX_VIBRATO_VOLUME_SLIDE = 6;
  static constexpr int FX_TREMOLO = 7;
  static constexpr int FX_SET_PANNING = 8;
  static constexpr int FX_SAMPLE_OFFSET = 9;
  static constexpr int FX_VOLUME_SLIDE = 10;
  static constexpr int FX_POSITION_JUMP = 11;
  static constexpr int FX_SET_VOLUME = 12;
  static constexpr int FX_PATTERN_BREAK = 13;
  static constexpr int FX_EXTENDED_EFFECTS = 14;
  static constexpr int FX_SET_SPEED = 15;
  static constexpr int FX_SET_GLOBAL_VOLUME = 16;
  static constexpr int FX_GLOBAL_VOLUME_SLIDE = 17;
  static constexpr int FX_KEYOFF = 20;
  static constexpr int FX_SET_ENVELOPE_POSITION = 21;
  static constexpr int FX_PANNING_SLIDE = 25;
  static constexpr int FX_MULTI_RETRIG_NOTE = 27;
  static constexpr int FX_TREMOR = 29;
  static constexpr int FX_EXTRA_FINE_PORTAMENTO = 33;

  // Subcommands of effect 14, held in the high four bits of its parameter: 0xA3 is command 10 with
  // argument 3.
  static constexpr int EX_FINE_PORTAMENTO_UP = 1;
  static constexpr int EX_FINE_PORTAMENTO_DOWN = 2;
  static constexpr int EX_GLISSANDO_CONTROL = 3;
  static constexpr int EX_VIBRATO_CONTROL = 4;
  static constexpr int EX_SET_FINETUNE = 5;
  static constexpr int EX_PATTERN_LOOP = 6;
  static constexpr int EX_TREMOLO_CONTROL = 7;
  static constexpr int EX_RETRIG_NOTE = 9;
  static constexpr int EX_FINE_VOLUME_SLIDE_UP = 10;
  static constexpr int EX_FINE_VOLUME_SLIDE_DOWN = 11;
  static constexpr int EX_NOTE_CUT = 12;
  static constexpr int EX_NOTE_DELAY = 13;
  static constexpr int EX_PATTERN_DELAY = 14;

  // High four bits of the volume column byte, so 0xC8 is command 12 with argument 8. Numbering
  // starts at 6 because lower values set the volume directly.
  static constexpr int VX_VOLUME_SLIDE_DOWN = 6;
  static constexpr int VX_VOLUME_SLIDE_UP = 7;
  static constexpr int VX_FINE_VOLUME_SLIDE_DOWN = 8;
  static constexpr int VX_FINE_VOLUME_SLIDE_UP = 9;
  static constexpr int VX_SET_VIBRATO_SPEED = 10;
  static constexpr int VX_VIBRATO = 11;
  static constexpr int VX_SET_PANNING = 12;
  static constexpr int VX_PANNING_SLIDE_LEFT = 13;
  static constexpr int VX_PANNING_SLIDE_RIGHT = 14;
  static constexpr int VX_TONE_PORTAMENTO = 15;

  static const std::array<int, 121> PERIODS;
  // The odd sizes make both ends valid indexes: volume runs from 0 to 64 here, and the panning
  // table below takes 0 to 256.
  static const std::array<double, 65> VOLUMES;
  static const std::array<double, 257> PANNING;
  static const std::array<int, 256> AUTOVIBRATO;

  explicit F2Player(std::shared_ptr<Soundblaster> mixer = nullptr);

  // The version that a tracker name (the 20-byte text at offset 38, up to its first zero byte) stands
  // for, or 0 for a tracker whose files this replayer does not take.
  static int trackerVersion(const std::string& name);
  static bool isKnownTracker(const std::string& name) { return trackerVersion(name) != 0; }

  // The Amiga period of a note (0 ... 118) with a finetune (-64 ... 63).
  static int amiga(int note, int finetune);

  void process() override;
  void fast() override;
  void accurate() override;
  int songPosition() const override { return order; }
  int songLength() const override { return length; }
  // The position counts cells, not rows: with 8 channels, position 40 is row 5. The test for zero
  // channels avoids a division by zero before a song is loaded.
  int songRow() const override { return channels ? position / channels : 0; }
  int sampleCount() const override;
  int instrumentCount() const override;
  // Ticks per row in force (the song's speed, as its Fxx effects last set it).
  int speedInForce() const { return timer; }

  std::vector<F2Pattern> patterns;
  // The extra first entry lets instrument numbers, which count from 1 in the patterns, index the
  // vector without subtracting 1.
  std::vector<F2Instrument> instruments;  // entry 0 is the silent instrument
  int linear = 0;

  // Playback state, public so that hosts and tests can watch the song.
  std::vector<F2Voice> voices;
  int order = 0;
  int position = 0;
  // Zero is a real order and a real position, so -1 is what marks the absence of a pending target
  // in these two fields.
  int nextOrder = -1;
  int nextPosition = -1;
  // A plain pointer that owns nothing. If it refers to an element of patterns, growing or
  // replacing that vector leaves it dangling.
  const F2Pattern* pattern = nullptr;
  int patternDelay = 0;
  int patternOffset = 0;
  int complete = 0;

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  void readEarlyLayout(ByteStream& stream, int patternCount, int instrumentCount, bool byteRows);
  void readPatterns(ByteStream& stream, int count, bool byteRows);
  void lengthenIfEmpty(F2Pattern& pattern) const;
  bool readInstrument(ByteStream& stream, F2Instrument& instrument, bool skale, bool early,
                      std::vector<uint32_t>& sizes);
  // Takes sizes as a writable reference, whereas readSampleData only reads it, so the headers have
  // to be read before the data they measure.
  void readSampleHeaders(ByteStream& stream, F2Instrument& instrument, int count, int stride,
                         std::vector<uint32_t>& sizes);
  static void readSampleData(ByteStream& stream, F2Instrument& instrument,
                             const std::vector<uint32_t>& sizes);
  static void readEnvelopes(ByteStream& stream, F2Instrument& instrument);

  void startRow();
  void startNote(F2Voice& voice, const F2Row& row);
  void delayedNote(F2Voice& voice, const F2Row& row);
  void endTick();
  void endRow();
  // With a speed of 6 and no pattern delay, a row has one first tick and five other ticks, so a
  // slide done only on the other ticks is applied five times.
  void volumeColumnFirstTick(F2Voice& voice, const F2Row& row);
  void volumeColumnOtherTick(F2Voice& voice, const F2Row& row);
  void effectFirstTick(F2Voice& voice, const F2Row& row);
  void effectOtherTick(F2Voice& voice, const F2Row& row);
  void extendedFirstTick(F2Voice& voice, const F2Row& row);
  // Expects the parameter already split into command and argument, unlike extendedFirstTick, which
  // receives the whole row.
  void extendedOtherTick(F2Voice& voice, int command, int argument);
  void arpeggio(F2Voice& voice, int param);
  int arpeggioPeriod(const F2Voice& voice, int semitones) const;
  void slidePeriod(F2Voice& voice, int delta);
  void volumeSlide(F2Voice& voice);
  void multiRetrig(F2Voice& voice, const F2Row& row);
  static void setVolumeOrPanning(F2Voice& voice, int volume, bool panning);
  void retrig(F2Voice& voice);
  // The voice is const here, so progress is written to state alone; the caller must pass the
  // envelope state that matches data.
  void envelope(const F2Voice& voice, F2Envelope& state, const F2Data& data, bool releasable);
  void keyOff(F2Voice& voice);
  void restartInstrument(F2Voice& voice);
  static void setEnvelopePosition(F2Envelope& state, const F2Data& data, int frame);

  // The body is not in this header, so the template can be instantiated only where its definition
  // is visible.
  template <class Program>
  void handVoices(Program program);
  SBUpdate voiceUpdate(F2Voice& voice);
  // Unlike the static amiga function, this one belongs to an object and can therefore take the
  // song's linear setting into account.
  int notePeriod(int note, int finetune) const;
  double step(int period) const;
  const F2Instrument* instrumentAt(int number) const;
  const F2Sample* noteSample(const F2Instrument& instrument, int note) const;

  F2Sample absentSample;  // what a note plays when its instrument names a sample it does not have
  bool jumpMet = false;
  SongLoop songLoop;
};

}  // namespace trackplay
