/*
 * Declares a player that turns Future Composer song data into channel settings, one tick per call
 * of process. loader fills the streams and sample slots, initialize sets the voices to the first
 * sequence entry, and process then drives the private row, program and effect methods. The
 * position and length reported to callers are both counted in whole sequence entries.
 */
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "trackplay/core/AmigaPlayer.h"
#include "trackplay/futurecomposer/FCRecords.h"

namespace trackplay {

// Future Composer 1.0 to 1.4: four voices, each note shaped by a volume program and the frequency
// program it names, playing samples, sample-pack members and short looped waveforms.
class FCPlayer : public AmigaPlayer {
 public:
  static constexpr int FUTURECOMP_10 = 1;
  static constexpr int FUTURECOMP_14 = 2;

  // Three bytes for each of the four voices and one speed byte.
  static constexpr int SEQUENCE_ENTRY = 13;
  static constexpr int PATTERN_END = 73;

  explicit FCPlayer(std::shared_ptr<Amiga> mixer = nullptr);

  void process() override;
  // After initialize the cursor stands behind the first entry, so this starts at 1.
  int songPosition() const override { return seqs.position() / SEQUENCE_ENTRY; }
  int songLength() const override { return length / SEQUENCE_ENTRY; }

  // Has an entry for every note number that voicePeriod's mask lets through, 0 to 127.
  static const std::array<int, 132> PERIODS;
  static const std::array<int, 1391> WAVES;

  ByteStream seqs;
  ByteStream pats;
  ByteStream frqs;
  ByteStream vols;
  // In bytes, cut to whole entries.
  int length = 0;
  std::vector<std::optional<AmigaSample>> samples;
  std::array<FCVoice, 4> voices{FCVoice(0), FCVoice(1), FCVoice(2), FCVoice(3)};

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  void loadSamples(ByteStream& stream);
  void loadSamplePack(ByteStream& stream, int slot, int offset, int& packOffset);
  void loadBuiltInWaves();
  void loadWaves(ByteStream& stream);
  void storeSample(ByteStream& stream, int slot, int length, int loop, int repeat, int from);

  int nextSequenceByte();
  void takeSequenceEntry(FCVoice& voice);
  void rowStep();
  void readRow(FCVoice& voice);
  void startNote(FCVoice& voice, int info);

  void frequencyProgram(FCVoice& voice);
  bool frequencyCommand(FCVoice& voice, int command);
  void setWaveform(FCVoice& voice, int slot);
  void setPackMember(FCVoice& voice, int number);
  void volumeProgram(FCVoice& voice);
  void envelopeStep(FCVoice& voice);
  int voicePeriod(FCVoice& voice);
  int vibrato(FCVoice& voice, int note);
  void portamento(FCVoice& voice);
  void pitchBend(FCVoice& voice);
  void output(FCVoice& voice, int period);

  const AmigaSample* slot(int number) const;
};

}  // namespace trackplay
