/*
 * Holds a song and the state of its playback in one player object that plugs into ModPlayer
 * through the overrides. Cells lie in patterns and instruments in samples, while an effect that
 * runs over several ticks keeps its progress in the PTVoice it belongs to. Pending breaks and
 * delays are kept once for the whole player, so the four voices share them.
 */
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "trackplay/trackers/ModPlayer.h"
#include "trackplay/trackers/PTRecords.h"

namespace trackplay {

// Four-voice "M.K." / "M!K!" modules with the effect rules of the three ProTracker variants.
class PTPlayer : public ModPlayer {
 public:
  static constexpr int PROTRACKER_10 = 1;
  static constexpr int PROTRACKER_11 = 2;
  static constexpr int PROTRACKER_12 = 3;

  // The commands of effect 14, by the parameter's high nibble.
  static constexpr int EX_FILTER = 0x0;
  // The low nibble is left as the operand: parameter 0xA3 picks EX_FINE_VOLUME_UP with 3.
  static constexpr int EX_FINE_PORTAMENTO_UP = 0x1;
  static constexpr int EX_FINE_PORTAMENTO_DOWN = 0x2;
  static constexpr int EX_GLISSANDO = 0x3;
  static constexpr int EX_VIBRATO_CONTROL = 0x4;
  static constexpr int EX_FINETUNE = 0x5;
  static constexpr int EX_PATTERN_LOOP = 0x6;
  static constexpr int EX_TREMOLO_CONTROL = 0x7;
  static constexpr int EX_KARPLUS_STRONG = 0x8;
  static constexpr int EX_RETRIGGER = 0x9;
  static constexpr int EX_FINE_VOLUME_UP = 0xA;
  static constexpr int EX_FINE_VOLUME_DOWN = 0xB;
  static constexpr int EX_NOTE_CUT = 0xC;
  static constexpr int EX_NOTE_DELAY = 0xD;
  static constexpr int EX_PATTERN_DELAY = 0xE;
  static constexpr int EX_FUNK = 0xF;

  // One entry for each value of a nibble, so an index must stay within 0 to 15: 5 gives 10 and 15
  // gives 128.
  static constexpr std::array<int, 16> FUNKREP = {0, 5, 6, 7, 8, 10, 11, 13, 16, 19, 22, 26, 32, 43, 64, 128};

  explicit PTPlayer(std::shared_ptr<Amiga> mixer = nullptr);

  void force(int value) override;
  void process() override;
  int sampleCount() const override { return heldSamples(samples); }

  std::vector<PTRow> patterns;
  // A slot may be empty, so test it before use. PTVoice refers to its sample by plain pointer;
  // resetting a slot leaves such a pointer dangling.
  std::array<std::optional<PTSample>, 32> samples;
  // PTVoice::initialize() keeps only index and next, so channel and sample must be set again after
  // it.
  std::array<PTVoice, 4> voices{PTVoice(0), PTVoice(1), PTVoice(2), PTVoice(3)};
  int patternBreak = 0;
  int patternDelay = 0;
  int breakPos = 0;
  int vibratoDepth = 6;

 protected:
  void loader(ByteStream& stream) override;
  void initialize() override;

 private:
  void readRow();
  void readVoice(PTVoice& voice, const PTRow& row);
  void settleFirstTick(PTVoice& voice);
  void startNote(PTVoice& voice, const PTRow& row);
  void aimPortamento(PTVoice& voice, int note);
  void advanceTick();
  void moreEffects(PTVoice& voice);
  void effects();
  void tickEffect(PTVoice& voice);
  void extended(PTVoice& voice);

  void arpeggio(PTVoice& voice);
  void portamentoUp(PTVoice& voice, int amount);
  void portamentoDown(PTVoice& voice, int amount);
  void tonePortamento(PTVoice& voice);
  void vibrato(PTVoice& voice);
  void tremolo(PTVoice& voice);
  void volumeSlide(PTVoice& voice);
  void sampleOffset(PTVoice& voice);
  void positionJump(int param);
  void setVolume(PTVoice& voice, int param);
  void patternBreakTo(int param);
  void setSpeed(int param);
  void patternLoop(PTVoice& voice, int x);
  void fineVolumeDown(PTVoice& voice, int x);
  void noteCut(PTVoice& voice, int x);
  void funk(PTVoice& voice, int x);
  void retrigger(PTVoice& voice);
  void updateFunk(PTVoice& voice);
  // The voice is const because E8x alters sample memory, not the voice record; other voices
  // playing the same bytes hear the change too.
  void karplusStrong(const PTVoice& voice);

  int nextSamplesTick = 0;  // a tempo read on this tick, for the ticks after it

  // The sample memory as loaded: the invert loop and E8x rewrite it while playing.
  std::vector<int> loaded;
};

}  // namespace trackplay
