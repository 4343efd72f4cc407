#pragma once

#include <array>
#include <optional>
#include <vector>

#include "trackplay/core/AmigaPlayer.h"
#include "trackplay/trackers/PTRecords.h"

namespace trackplay {

// Four-voice "M.K." / "M!K!" modules with the effect rules of the three ProTracker variants.
class PTPlayer : public AmigaPlayer {
 public:
  static constexpr int PROTRACKER_10 = 1;
  static constexpr int PROTRACKER_11 = 2;
  static constexpr int PROTRACKER_12 = 3;

  explicit PTPlayer(std::shared_ptr<Amiga> mixer = nullptr);

  void force(int value) override;
  void process() override;
  int songPosition() const override { return trackPos; }
  int songLength() const override { return length; }
  int songRow() const override { return patternPos >> 2; }
  int sampleCount() const override;

  std::array<int, 128> track{};
  std::vector<PTRow> patterns;
  std::array<std::optional<PTSample>, 32> samples;
  int length = 0;
  std::array<PTVoice, 4> voices{PTVoice(0), PTVoice(1), PTVoice(2), PTVoice(3)};
  int trackPos = 0;
  int patternPos = 0;
  int patternBreak = 0;
  int patternDelay = 0;
  int breakPos = 0;
  int jumpFlag = 0;
  int vibratoDepth = 6;

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  void readRow();
  void readVoice(PTVoice& voice, const PTRow& row);
  void advanceTick();
  void moreEffects(PTVoice& voice);
  void effects();
  void tickEffect(PTVoice& voice);
  void extended(PTVoice& voice);
  void restart(PTVoice& voice);
  void updateFunk(PTVoice& voice);
  void karplusStrong(const PTVoice& voice);
  void volumeSlide(PTVoice& voice);
  void tonePortamento(PTVoice& voice);
  void vibrato(PTVoice& voice);
  void tremolo(PTVoice& voice);
};

}  // namespace trackplay
