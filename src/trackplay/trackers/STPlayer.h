#pragma once

#include <array>
#include <optional>
#include <vector>

#include "trackplay/trackers/ModPlayer.h"
#include "trackplay/trackers/STRecords.h"

namespace trackplay {

// Tagless 15-sample modules of the first SoundTrackers, recognised by a plausibility score; the loader
// also tells which of four trackers wrote the file, since their commands and timing differ.
class STPlayer : public ModPlayer {
 public:
  static constexpr int ULTIMATE_SOUNDTRACKER = 1;
  static constexpr int DOC_SOUNDTRACKER_9 = 2;
  static constexpr int MASTER_SOUNDTRACKER = 3;
  static constexpr int DOC_SOUNDTRACKER_20 = 4;

  // Ultimate SoundTracker numbers its two effects differently.
  static constexpr int UST_ARPEGGIO = 1;
  static constexpr int UST_PITCH_BEND = 2;

  static constexpr int MIN_LENGTH = 1626;
  static constexpr int PATTERNS_OFFSET = 600;

  explicit STPlayer(std::shared_ptr<Amiga> mixer = nullptr);

  void force(int value) override;
  // Ultimate SoundTracker times its ticks by the module's tempo byte.
  void ntsc(int value) override;
  void process() override;
  int sampleCount() const override { return heldSamples(samples); }

  std::vector<AmigaRow> patterns;
  std::array<std::optional<AmigaSample>, 16> samples;
  std::array<STVoice, 4> voices{STVoice(0), STVoice(1), STVoice(2), STVoice(3)};

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  int readSamples(ByteStream& stream, int& score);
  int readCells(ByteStream& stream, int held, int cells);
  void placeSamples();
  void readVoice(STVoice& voice, const AmigaRow& row);
  void rowCommand(STVoice& voice);
  void tickEffect(STVoice& voice);
  void arpeggio(STVoice& voice);
  void pitchBend(STVoice& voice);
  void portamento(STVoice& voice, int period);
};

}  // namespace trackplay
