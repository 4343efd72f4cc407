#pragma once

#include <array>
#include <vector>

#include "trackplay/core/AmigaPlayer.h"
#include "trackplay/core/SongLoop.h"
#include "trackplay/soundmon/BPRecords.h"

namespace trackplay {

// BP SoundMon V1 to V3: 15 sampled or synthetic instruments; a synthetic one plays a 64-byte table
// from chip memory and reshapes it every tick with its ADSR, LFO, EG, FX and MOD tables.
class BPPlayer : public AmigaPlayer {
 public:
  static constexpr int BPSOUNDMON_V1 = 1;
  static constexpr int BPSOUNDMON_V2 = 2;
  static constexpr int BPSOUNDMON_V3 = 3;

  explicit BPPlayer(std::shared_ptr<Amiga> mixer = nullptr);

  void process() override;
  int songPosition() const override { return trackPos; }
  int songLength() const override { return length; }

  static constexpr int ROWS = 16;  // rows of a pattern
  static const std::array<int, 84> PERIODS;
  static const std::array<int, 8> VIBRATO;

  std::vector<BPStep> tracks;
  std::vector<AmigaRow> patterns;
  std::array<BPSample, 16> samples{};
  int length = 0;
  std::array<int, 128> buffer{};
  std::array<BPVoice, 4> voices{BPVoice(0), BPVoice(1), BPVoice(2), BPVoice(3)};
  int trackPos = 0;
  int patternPos = 0;
  int nextPos = 0;
  int jumpFlag = 0;
  // V1 and V2: the byte that counts the passes of a jump (command 6 sets it, command 7 counts it down).
  int repeatCtr = 0;
  int arpeggioCtr = 0;
  int vibratoPos = 0;

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  void readInstrument(ByteStream& stream, BPSample& sample);
  void readSynthetic(ByteStream& stream, int start, BPSample& sample);

  void modulate(BPVoice& voice);
  int vibratoPeriod(const BPVoice& voice) const;
  void arpeggio(BPVoice& voice);
  void adsr(BPVoice& voice, const BPSample& instrument);
  void lfo(BPVoice& voice, const BPSample& instrument);
  void envelopeGenerator(BPVoice& voice, const BPSample& instrument);
  void waveformFx(BPVoice& voice, const BPSample& instrument);
  void smooth(BPVoice& voice, const BPSample& instrument);
  void morph(int offset, int target, int step);
  void switchTable(BPVoice& voice, const BPSample& instrument);
  void modTable(BPVoice& voice, const BPSample& instrument);

  void rowPass();
  void readRow(BPVoice& voice);
  void command(BPVoice& voice, const AmigaRow& row);
  void triggerAdsr(BPVoice& voice);
  void countedJump(int target);
  void jumpTo(int target);
  void advance();
  // Where the song stands for its loop: the row to read next and, for V1 and V2, the pass counter.
  int rowKey() const { return patternPos + ROWS * repeatCtr; }
  void restoreWaveform(BPVoice& voice);
  void restart(BPVoice& voice);
  void restartSynthetic(BPVoice& voice, const BPSample& instrument);
  void restartSampled(BPVoice& voice, const BPSample& instrument);

  const BPSample& instrument(int number) const;
  int notePeriod(int note) const;
  int peek(int offset) const;
  void poke(int offset, int value);

  // The chip memory as loaded, put back at every start: synthetic voices rewrite their waveforms.
  std::vector<int> loaded;
  // A row of V1 and V2 is noted with the pass counter it is reached with: a jump back that has passes
  // left plays its rows again within one pass of the song.
  SongLoop songLoop{SongLoop::POSITIONS, ROWS * 256};
};

}  // namespace trackplay
