/*
 * Replays a loaded module tick by tick on four linked voices. The loader fills patterns and
 * samples, and initialize gives the voices the silent sample of slot 0. process then reads a row's
 * cells on tick 0 and runs the effects on later ticks; both ways waveHandler sets the channel
 * volume and the channel is left pointing at the sample's loop. Voices keep pointers into samples,
 * so the slots must not change during playback.
 */
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "trackplay/trackers/HMRecords.h"
#include "trackplay/trackers/ModPlayer.h"

namespace trackplay {

// His Master's NoiseTracker: the 31-sample layout with per-sample finetune, synthetic "Mupp" samples
// kept in pattern slots, a two-factor volume and the megarpeggio.
class HMPlayer : public ModPlayer {
 public:
  // The same number as the base class's FX_TREMOLO, which this player does not handle.
  static constexpr int FX_MEGARPEGGIO = 7;
  // 28 x 32 = 896; with the two 64-byte tables behind it a bank fills one 1024-byte pattern slot.
  static constexpr int MUPP_BANK = 896;  // 28 waveforms of 32 bytes, then the wave and volume tables

  // Sixteen sequences of sixteen semitone offsets, chosen by the parameter's low nibble.
  // clang-format off
  static constexpr std::array<int, 256> MEGARPEGGIO = {
      0,  3,  7,  12, 15, 12, 7, 3,  0,  3,  7,  12, 15, 12, 7,  3,
      0,  4,  7,  12, 16, 12, 7, 4,  0,  4,  7,  12, 16, 12, 7,  4,
      0,  3,  8,  12, 15, 12, 8, 3,  0,  3,  8,  12, 15, 12, 8,  3,
      0,  4,  8,  12, 16, 12, 8, 4,  0,  4,  8,  12, 16, 12, 8,  4,
      0,  5,  8,  12, 17, 12, 8, 5,  0,  5,  8,  12, 17, 12, 8,  5,
      0,  5,  9,  12, 17, 12, 9, 5,  0,  5,  9,  12, 17, 12, 9,  5,
      12, 0,  7,  0,  3,  0,  7, 0,  12, 0,  7,  0,  3,  0,  7,  0,
      12, 0,  7,  0,  4,  0,  7, 0,  12, 0,  7,  0,  4,  0,  7,  0,
      0,  3,  7,  3,  7,  12, 7, 12, 15, 12, 7,  12, 7,  3,  7,  3,
      0,  4,  7,  4,  7,  12, 7, 12, 16, 12, 7,  12, 7,  4,  7,  4,
      31, 27, 24, 19, 15, 12, 7, 3,  0,  3,  7,  12, 15, 19, 24, 27,
      31, 28, 24, 19, 16, 12, 7, 4,  0,  4,  7,  12, 16, 19, 24, 28,
      0,  12, 0,  12, 0,  12, 0, 12, 0,  12, 0,  12, 0,  12, 0,  12,
      0,  12, 24, 12, 0,  12, 24, 12, 0, 12, 24, 12, 0,  12, 24, 12,
      0,  3,  0,  3,  0,  3,  0, 3,  0,  3,  0,  3,  0,  3,  0,  3,
      0,  4,  0,  4,  0,  4,  0, 4,  0,  4,  0,  4,  0,  4,  0,  4};
  // clang-format on

  explicit HMPlayer(std::shared_ptr<Amiga> mixer = nullptr);

  void process() override;
  int sampleCount() const override { return heldSamples(samples); }

  std::vector<AmigaRow> patterns;
  std::array<std::optional<HMSample>, 32> samples;
  std::array<HMVoice, 4> voices{HMVoice(0), HMVoice(1), HMVoice(2), HMVoice(3)};

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  int readMupp(ByteStream& stream, int header, HMSample& sample);
  // Leaves the stream behind the last pattern slot, where the loader goes on with the sample data.
  void readCells(ByteStream& stream, int count, const std::array<bool, 256>& banks);
  HMSample& sampleFor(int number);
  void readVoice(HMVoice& voice, const AmigaRow& row);
  void rowCommand(HMVoice& voice);
  void tickVoice(HMVoice& voice);
  void effects(HMVoice& voice);
  void waveHandler(HMVoice& voice);
  // Adds period x finetune / 256: 428 with finetune 10 gives 428 + 16 = 444. voice.period itself
  // stays untuned, so slides and table searches work on plain periods.
  int finetuned(const HMVoice& voice, int period) const;

  int arpeggio(const HMVoice& voice, int period) const;
  int megarpeggio(HMVoice& voice, int period);
  int vibrato(HMVoice& voice, int period);
};

}  // namespace trackplay
