#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "trackplay/core/AmigaPlayer.h"
#include "trackplay/deltamusic/D2Records.h"
#include "trackplay/deltamusic/DeltaMusic.h"

namespace trackplay {

// Delta Music 2.0: a track list per voice, table-driven volume and vibrato, wave tables over 256-byte
// waveforms, 64 shared arpeggio tables, and a waveform of live noise at the start of chip memory.
class D2Player : public AmigaPlayer {
 public:
  static constexpr int DELTAMUSIC_20 = 2;

  // Commands as stored (the file's byte - 1; -1 = none).
  static constexpr int CMD_NONE = -1;
  static constexpr int CMD_SPEED = 0;
  static constexpr int CMD_FILTER = 1;
  static constexpr int CMD_BEND_UP = 2;
  static constexpr int CMD_BEND_DOWN = 3;
  static constexpr int CMD_PORTAMENTO = 4;
  static constexpr int CMD_VOLUME = 5;
  static constexpr int CMD_MASTER_VOLUME = 6;
  static constexpr int CMD_ARPEGGIO = 7;

  static constexpr int NOISE_BYTES = 64;

  // Indexed by note + transpose + arpeggio offset.
  static const std::array<int, 85> PERIODS;

  explicit D2Player(std::shared_ptr<Amiga> mixer = nullptr);

  void volume(double value) override;
  void process() override;

  std::vector<AmigaStep> tracks;
  std::vector<AmigaRow> patterns;
  std::vector<D2Sample> samples;  // the instruments, then the silent sample
  std::array<int, 12> data{};     // first step of each list, restart indices, step counts
  std::array<int, 1024> arpeggios{};
  std::array<D2Voice, 4> voices{D2Voice(0), D2Voice(1), D2Voice(2), D2Voice(3)};
  uint32_t noise = 0;

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  void readInstruments(ByteStream& stream);
  void readSampleData(ByteStream& stream);

  void makeNoise();
  void tickVoice(D2Voice& voice, bool rowTick);
  void readRow(D2Voice& voice);
  bool startsOverNext(const D2Voice& voice) const;
  void startNote(D2Voice& voice, const AmigaRow& row);
  void command(D2Voice& voice, const AmigaRow& row);
  void waveTable(D2Voice& voice);
  void vibrato(D2Voice& voice);
  void envelope(D2Voice& voice);
  void arpeggio(D2Voice& voice);

  // The master volume in force when the song was loaded or last set by the host; the songs' own
  // command changes it while they play.
  double startMaster = Amiga::DEFAULT_MASTER;
  AmigaRow blank;
  ListPass pass;
};

}  // namespace trackplay
