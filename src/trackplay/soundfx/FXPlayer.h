#pragma once

#include <array>
#include <optional>
#include <vector>

#include "trackplay/core/AmigaPlayer.h"
#include "trackplay/soundfx/FXRecords.h"

namespace trackplay {

// SoundFX modules: 15 samples tagged "SONG" (versions 1.0 to 1.945) or 31 tagged "SO31" (1.994, 2.0),
// a tempo word for the tick length, special note codes and version-dependent pitch effects.
class FXPlayer : public AmigaPlayer {
 public:
  static constexpr int SOUNDFX_10 = 1;
  static constexpr int SOUNDFX_18 = 2;
  static constexpr int SOUNDFX_19 = 3;
  static constexpr int SOUNDFX_20 = 4;

  // Note codes of a cell besides periods.
  static constexpr int NOTE_SILENCE = -2;
  static constexpr int NOTE_HOLD = -3;
  static constexpr int NOTE_BREAK = -4;
  static constexpr int NOTE_RESTART = -5;

  static constexpr int FX_ARPEGGIO = 1;
  static constexpr int FX_PITCH_BEND = 2;
  static constexpr int FX_FILTER_ON = 3;
  static constexpr int FX_FILTER_OFF = 4;
  static constexpr int FX_VOLUME_UP = 5;
  static constexpr int FX_VOLUME_DOWN = 6;
  static constexpr int FX_STEP_DOWN = 7;
  static constexpr int FX_STEP_UP = 8;
  static constexpr int FX_SLIDE = 9;

  // Four notes below the usual range, C-1 to B-3, then B-3 repeated so that offsets above the highest
  // note stay on it, and -1 ending the table.
  static const std::array<int, 67> PERIODS;

  explicit FXPlayer(std::shared_ptr<Amiga> mixer = nullptr);

  void force(int value) override;
  void ntsc(int value) override;
  void process() override;
  int songPosition() const override { return trackPos; }
  int songLength() const override { return length; }

  std::array<int, 128> track{};
  std::vector<AmigaRow> patterns;
  std::vector<std::optional<AmigaSample>> samples;
  int length = 0;
  std::array<FXVoice, 4> voices{FXVoice(0), FXVoice(1), FXVoice(2), FXVoice(3)};
  int trackPos = 0;
  int patternPos = 0;
  int jumpFlag = 0;

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  int readSamples(ByteStream& stream, int count, int headers);
  int readPatterns(ByteStream& stream, int count, int patternCount);
  void placeSamples(int base);

  void readRow();
  void readVoice(FXVoice& voice, const AmigaRow& row);
  void startNote(FXVoice& voice, int note);
  void effects();
  void tickVoice(FXVoice& voice);
  bool runStep(FXVoice& voice);
  bool runSlide(FXVoice& voice);
  void nextRow();

  void arpeggio(FXVoice& voice);
  void pitchBend(FXVoice& voice);
  void startStep(FXVoice& voice, bool down);
  void startSlide(FXVoice& voice);
};

}  // namespace trackplay
