/*
 * Declares a player that loads a SidMon 2 module into flat vectors and plays it through four
 * voices. A track step leads to a pattern row and an instrument, whose lists supply samples, note
 * offsets and period offsets. Each voice keeps its own counters and positions in those lists,
 * while negation state lives in the sample records.
 */
#pragma once

#include <array>
#include <vector>

#include "trackplay/core/AmigaPlayer.h"
#include "trackplay/sidmon/S2Records.h"
#include "trackplay/sidmon/SMRow.h"

namespace trackplay {

// SidMon 2 modules: four voices step together through the track positions; instruments switch
// samples, notes and periods through lists, and samples may be negated byte by byte as they play.
class S2Player : public AmigaPlayer {
 public:
  // The phases are numbered downwards in playing order, from attack at 4 to done at 0, the value a
  // cleared field holds.
  static constexpr int ADSR_DONE = 0;
  static constexpr int ADSR_RELEASE = 1;
  static constexpr int ADSR_SUSTAIN = 2;
  static constexpr int ADSR_DECAY = 3;
  static constexpr int ADSR_ATTACK = 4;

  // Row effects; 1 to 111 slide to the note they name.
  static constexpr int FX_SLIDE_LAST = 111;
  // 0x70 is 112, directly after the last note slide, so one effect number covers both note targets
  // and commands.
  static constexpr int FX_ARPEGGIO = 0x70;
  static constexpr int FX_PITCH_UP = 0x71;
  static constexpr int FX_PITCH_DOWN = 0x72;
  static constexpr int FX_VOLUME_UP = 0x73;
  static constexpr int FX_VOLUME_DOWN = 0x74;
  static constexpr int FX_ATTACK = 0x75;
  static constexpr int FX_PATTERN_LENGTH = 0x76;
  static constexpr int FX_VOLUME = 0x7C;
  static constexpr int FX_SPEED = 0x7F;

  // Periods fall as pitch rises, so the minimum is the highest pitch; 5760 / 95 is about 60.6,
  // just under six octaves.
  static constexpr int MIN_PERIOD = 95;
  static constexpr int MAX_PERIOD = 5760;

  explicit S2Player(std::shared_ptr<Amiga> mixer = nullptr);

  void process() override;
  int songPosition() const override { return trackPos; }
  int songLength() const override { return length; }

  std::vector<S2Step> tracks;
  // Rows last speed + 1 ticks (speed 3 gives 4), so patterns can differ in row count and a step
  // stores its first row's index.
  std::vector<SMRow> patterns;
  std::vector<S2Instrument> instruments;
  std::vector<S2Sample> samples;
  std::vector<int> waves;
  std::vector<int> arpeggios;
  std::vector<int> vibratos;
  int length = 0;
  int speedDef = 0;
  // Voices hold plain pointers to steps, rows, instruments and samples; resizing a vector they
  // point into would leave them dangling.
  std::array<S2Voice, 4> voices{S2Voice(0), S2Voice(1), S2Voice(2), S2Voice(3)};
  int trackPos = 0;
  int patternPos = 0;
  int patternLen = 64;

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  struct Layout;
  void readTracks(ByteStream& stream, const Layout& layout, int count);
  void readInstruments(ByteStream& stream, const Layout& layout);
  void readSamples(ByteStream& stream, const Layout& layout, int count);
  void readPatterns(ByteStream& stream, const Layout& layout);
  void storeSampleBytes(ByteStream& stream);

  const S2Step& trackStep(int index) const;
  const SMRow& patternRow(int index) const;
  S2Instrument& instrumentAt(int index);
  S2Sample* sampleAt(int index);
  static int period(int index);
  static int listEntry(const std::vector<int>& list, int index);

  void readRows();
  void readRow(S2Voice& voice);
  void startNote(S2Voice& voice);
  void startSample(AmigaChannel& chan, const S2Sample* sample) const;
  void negate();
  // The position and counter belong to the sample, so voices playing the same one share a single
  // negation.
  void negateStep(S2Sample& s);
  void voiceTick(S2Voice& voice);
  void envelope(S2Voice& voice, const S2Instrument& in);
  // Counter and position are changed in place, so each list of a voice can keep separate progress.
  static bool stepList(int& counter, int& position, int last, int speed, int delay);
  void rowEffect(S2Voice& voice);
  void arpeggio(S2Voice& voice, int param);
  void volumeSlide(S2Voice& voice, int amount);
  void setVolume(S2Voice& voice, int param);
  void instrumentBend(S2Voice& voice, const S2Instrument& in);
  void noteSlide(S2Voice& voice);

  int sampleBytes = 0;
  std::vector<int> pristineMemory;
  // Negation progress is stored in these records, so restoring the sample bytes alone would not
  // reset it.
  std::vector<S2Sample> pristineSamples;
  std::vector<S2Instrument> pristineInstruments;
};

}  // namespace trackplay
