/*
 * Holds one loaded module together with its playback state. Loading settles the version and the
 * values that depend on it, and force can change them later without a reload. The voices point
 * into samples, where slot 0 is the silent sample they start with.
 */
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "trackplay/trackers/MKRecords.h"
#include "trackplay/trackers/ModPlayer.h"

namespace trackplay {

// "M.K." and "FLT4" modules with the rules of SoundTracker 2.3 and 2.4 and NoiseTracker 1.0 to 2.0.
class MKPlayer : public ModPlayer {
 public:
  // The numbers rise from the oldest tracker to the newest: force clamps to this range and the
  // loader compares with <.
  static constexpr int SOUNDTRACKER_23 = 1;
  static constexpr int SOUNDTRACKER_24 = 2;
  static constexpr int NOISETRACKER_10 = 3;
  static constexpr int NOISETRACKER_11 = 4;
  static constexpr int NOISETRACKER_20 = 5;

  explicit MKPlayer(std::shared_ptr<Amiga> mixer = nullptr);

  // While NoiseTracker 1.0 is forced the song always goes on at position 0.
  void force(int value) override;
  void process() override;
  int sampleCount() const override { return heldSamples(samples); }

  std::vector<AmigaRow> patterns;
  std::array<std::optional<AmigaSample>, 32> samples;
  std::array<MKVoice, 4> voices{MKVoice(0), MKVoice(1), MKVoice(2), MKVoice(3)};
  int vibratoDepth = 7;
  // The file's restart position, kept because forcing 1.0 sets restart to 0.
  int restartSave = 0;

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  bool readCells(ByteStream& stream, int cells, bool protrackerTag);
  void placeSamples();
  void readVoice(MKVoice& voice, const AmigaRow& row);
  void rowCommand(MKVoice& voice);
  void tickEffect(MKVoice& voice);

  void arpeggio(MKVoice& voice);
  void portamento(MKVoice& voice, int period);
  void tonePortamento(MKVoice& voice);
  void vibrato(MKVoice& voice);
  void volumeSlide(MKVoice& voice);
  void setVolume(MKVoice& voice);
};

}  // namespace trackplay
