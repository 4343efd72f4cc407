/*
 * Splits playing a module into two stages that meet in the player's tables. While loading,
 * findData fills a Layout, and the readers use it to build tracks, patterns, samples and wave
 * lists. During playback, process drives the four voices, which keep their own counters, while the
 * song position and the state of the two mixers are shared by the whole player.
 */
#pragma once

#include <array>
#include <vector>

#include "trackplay/core/AmigaPlayer.h"
#include "trackplay/sidmon/S1Records.h"
#include "trackplay/sidmon/SMRow.h"

namespace trackplay {

// SidMon 1 modules: the song data sit inside the editor's player program, found by the code that
// addresses them. Wave-list instruments play 32-byte waveforms that two mixers and a sign toggle
// rewrite while the song plays.
class S1Player : public AmigaPlayer {
 public:
  // Player variants, named after the displacement in the code that finds the data.
  static constexpr int SIDMON_0FFA = 4090;
  // The hexadecimal digits in a variant's name are its value: 0x1170 is 4464.
  static constexpr int SIDMON_1170 = 4464;
  static constexpr int SIDMON_11C6 = 4550;
  static constexpr int SIDMON_1444 = 5188;

  static constexpr int ENVELOPE_ATTACK = 0;
  static constexpr int ENVELOPE_DECAY = 2;
  static constexpr int ENVELOPE_SUSTAIN = 4;
  static constexpr int ENVELOPE_RELEASE = 6;
  static constexpr int ENVELOPE_DONE = 8;

  // Effects of a row with a note; any other value bends to the note it names.
  static constexpr int FX_ATTACK = 0;
  // Value 1 lies outside these codes, so it names a note to bend to, while 0 is a real effect.
  static constexpr int FX_SPEED = 2;
  static constexpr int FX_PATTERN_LENGTH = 3;

  static constexpr std::array<int, 3> EMBEDDED = {1166, 408, 908};

  explicit S1Player(std::shared_ptr<Amiga> mixer = nullptr);

  void process() override;
  int songPosition() const override { return trackPos; }
  int songLength() const override { return trackLen; }

  int variant = 0;
  std::array<int, 4> tracksPtr{};
  std::vector<AmigaStep> tracks;
  std::vector<int> patternsPtr;
  std::vector<SMRow> patterns;
  std::vector<S1Sample> samples;
  std::vector<int> waveLists;
  int waveforms = 0;
  int speedDef = 0;
  int trackLen = 0;
  int patternDef = 0;
  int mix1Speed = 0, mix2Speed = 0;
  int mix1Dest = 0, mix2Dest = 0;
  int mix1Source1 = 0, mix1Source2 = 0, mix2Source1 = 0, mix2Source2 = 0;
  int doFilter = 0;
  int doReset = 0;
  // S1Voice has no default constructor, so each index is given here. Its initialize keeps index
  // and next but clears channel, which must be attached again afterwards.
  std::array<S1Voice, 4> voices{S1Voice(0), S1Voice(1), S1Voice(2), S1Voice(3)};
  int trackPos = 0;
  int trackEnd = 0;
  int patternPos = 0;
  int patternEnd = 0;
  int patternLen = 0;
  int mix1Ctr = 0, mix2Ctr = 0;
  int mix1Pos = 0, mix2Pos = 0;
  int audPtr = -1, audLen = 0, audPer = 0, audVol = 0;

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  struct Layout;
  // Needs to run before the readers below, which take the layout as const and cannot fill it in.
  bool findData(ByteStream& stream, Layout& layout);
  void readPatternPointers(ByteStream& stream, const Layout& layout);
  void readTracks(ByteStream& stream, const Layout& layout);
  void readWaveforms(ByteStream& stream, const Layout& layout);
  void readWaveLists(ByteStream& stream, const Layout& layout);
  void readSongInfo(ByteStream& stream, const Layout& layout);
  bool readEmbeddedSamples(ByteStream& stream, int count);
  void readInstrument(ByteStream& stream, S1Sample& s, long long headers, long long bytes, int highest);
  bool readSampleHeader(ByteStream& stream, S1Sample& s, long long header, long long bytes);
  void readPatterns(ByteStream& stream, const Layout& layout, int instruments);

  const AmigaStep& trackStep(int index) const;
  const SMRow& patternRow(int index) const;
  int patternStart(int step) const;
  // An instrument's finetune selects its block of the period table: finetune 2 starts at 2 x 67 =
  // 134.
  int period(int index) const;
  int waveEntry(int index) const;

  void readRow(S1Voice& voice);
  void startInstrument(S1Voice& voice, const SMRow& row);
  void startNote(S1Voice& voice, const SMRow& row);
  void restartSample(S1Voice& voice, const S1Sample& s);
  // The instrument is const in these steps and progress stays in the voice, so voices can share an
  // instrument without disturbing each other.
  void envelope(S1Voice& voice, const S1Sample& s);
  void noteBend(S1Voice& voice, const S1Sample& s);
  void phase(S1Voice& voice, const S1Sample& s);
  void pitchFall(S1Voice& voice, const S1Sample& s);
  void waveList(S1Voice& voice);
  void output(const S1Voice& voice, const S1Sample& s);
  void advanceTick();
  // The counter and position are references, so one routine can advance either mixer's own state.
  void mixWaveforms(int& counter, int& position, int every, int dest, int source1, int source2);
  void toggleFilter();
  void giveLoops();

  // Playing rewrites the waveforms, so starting again from the file's sound needs an untouched
  // copy.
  std::vector<int> pristineWaves;
  std::vector<S1Sample> pristineSamples;
};

}  // namespace trackplay
