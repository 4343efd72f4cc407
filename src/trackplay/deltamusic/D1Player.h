#pragma once

#include <array>
#include <optional>
#include <vector>

#include "trackplay/core/AmigaPlayer.h"
#include "trackplay/deltamusic/D1Records.h"
#include "trackplay/deltamusic/DeltaMusic.h"

namespace trackplay {

// Delta Music 1.0: a track list per voice, sampled and wave-table instruments with their own envelope,
// vibrato, arpeggio, bend and portamento, and pattern effects that rewrite instruments while current.
class D1Player : public AmigaPlayer {
 public:
  static constexpr int DELTAMUSIC_10 = 1;

  static constexpr int FX_SPEED = 1;
  static constexpr int FX_BEND_UP = 2;
  static constexpr int FX_BEND_DOWN = 3;
  static constexpr int FX_FILTER = 4;
  static constexpr int FX_VIBRATO_WAIT = 5;
  static constexpr int FX_VIBRATO_STEP = 6;
  static constexpr int FX_VIBRATO_LENGTH = 7;
  static constexpr int FX_BEND_SPEED = 8;
  static constexpr int FX_PORTAMENTO = 9;
  static constexpr int FX_VOLUME = 10;
  static constexpr int FX_ARPEGGIO = 11;       // 11 to 18: one arpeggio entry
  static constexpr int FX_ARPEGGIO_PAIR = 19;  // 19 to 22: entries n and n + 4
  static constexpr int FX_ATTACK_STEP = 23;
  static constexpr int FX_ATTACK_DELAY = 24;
  static constexpr int FX_DECAY_STEP = 25;
  static constexpr int FX_DECAY_DELAY = 26;
  static constexpr int FX_SUSTAIN_HIGH = 27;
  static constexpr int FX_SUSTAIN_LOW = 28;
  static constexpr int FX_RELEASE_STEP = 29;
  static constexpr int FX_RELEASE_DELAY = 30;

  static constexpr int SILENT = 20;  // the sample slot of the silent sample

  // Indexed by note; it goes from 1076 straight to 960.
  static const std::array<int, 84> PERIODS;

  explicit D1Player(std::shared_ptr<Amiga> mixer = nullptr);

  void process() override;

  std::array<int, 4> pointers{};
  std::vector<AmigaStep> tracks;  // an end marker has pattern -1 and its restart index as transpose
  std::vector<AmigaRow> patterns;
  std::array<std::optional<D1Sample>, 21> samples;
  std::array<D1Voice, 4> voices{D1Voice(0), D1Voice(1), D1Voice(2), D1Voice(3)};

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  bool readTracks(ByteStream& stream, const std::array<uint32_t, 4>& sizes);
  void readInstrument(ByteStream& stream, int slot, uint32_t size);

  void tickVoice(D1Voice& voice);
  void readRow(D1Voice& voice);
  const AmigaStep& nextStep(D1Voice& voice);
  bool startsOverNext(const D1Voice& voice) const;
  void startNote(D1Voice& voice, const AmigaRow& row);
  void waveTable(D1Voice& voice);
  void portamento(D1Voice& voice);
  void vibrato(D1Voice& voice);
  void rowEffect(D1Voice& voice, const AmigaRow& row);
  void updatePeriod(D1Voice& voice);
  void envelope(D1Voice& voice);

  // The instruments as loaded: effects rewrite them while playing, and every playback starts anew.
  std::array<std::optional<D1Sample>, 21> loaded;
  AmigaRow blank;
  ListPass pass;
};

}  // namespace trackplay
