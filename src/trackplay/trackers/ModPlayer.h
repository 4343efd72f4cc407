#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "trackplay/core/AmigaPlayer.h"
#include "trackplay/core/AmigaRecords.h"
#include "trackplay/core/SongLoop.h"
#include "trackplay/core/Vibrato.h"

namespace trackplay {

// What the four-voice sample trackers (SoundTracker, NoiseTracker, ProTracker, His Master's NoiseTracker)
// have in common: the order list and the way the song moves from row to row, the effect numbers, the
// period table and the slides.
class ModPlayer : public AmigaPlayer {
 public:
  static constexpr int FX_ARPEGGIO = 0;
  static constexpr int FX_PORTAMENTO_UP = 1;
  static constexpr int FX_PORTAMENTO_DOWN = 2;
  static constexpr int FX_TONE_PORTAMENTO = 3;
  static constexpr int FX_VIBRATO = 4;
  static constexpr int FX_TONE_PORTAMENTO_VOLUME_SLIDE = 5;
  static constexpr int FX_VIBRATO_VOLUME_SLIDE = 6;
  static constexpr int FX_TREMOLO = 7;
  static constexpr int FX_PANNING = 8;
  static constexpr int FX_SAMPLE_OFFSET = 9;
  static constexpr int FX_VOLUME_SLIDE = 10;
  static constexpr int FX_POSITION_JUMP = 11;
  static constexpr int FX_SET_VOLUME = 12;
  static constexpr int FX_PATTERN_BREAK = 13;
  static constexpr int FX_EXTENDED = 14;
  static constexpr int FX_SET_SPEED = 15;

  static constexpr int ROW = 37;
  static constexpr int MIN_PERIOD = 113;
  static constexpr int MAX_PERIOD = 856;
  // Sixteen finetune rows of 36 periods (C-1 to B-3) and a closing 0, in file finetune order; the
  // trackers without finetune use row 0 alone.
  // clang-format off
  static constexpr std::array<int, 16 * ROW> PERIODS = {
      856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113, 0,
      850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318, 300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113, 0,
      844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316, 298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112, 0,
      838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111, 0,
      832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110, 0,
      826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109, 0,
      820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109, 0,
      814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305, 288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108, 0,
      907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 0,
      900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119, 0,
      894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 0,
      887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 0,
      881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330, 312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117, 0,
      875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 0,
      868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 0,
      862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 0};
  // clang-format on

  int songPosition() const override { return trackPos; }
  int songLength() const override { return length; }
  int songRow() const override { return patternPos >> 2; }

  std::array<int, 128> track{};
  int length = 0;
  int restart = 0;  // the position at which play goes on after the song's end
  int trackPos = 0;
  int patternPos = 0;
  int jumpFlag = 0;

 protected:
  using AmigaPlayer::AmigaPlayer;

  void rewind() {
    trackPos = patternPos = jumpFlag = 0;
    songLoop.reset();
  }

  // The order list as pattern numbers; track holds each pattern's first cell.
  void setOrder(const std::array<int, 128>& order) {
    for (size_t i = 0; i < track.size(); ++i) track[i] = order[i] * 256;
  }

  // The samples a module holds: slot 0 is the silent sample of empty rows, not one of the module's.
  template <class Slots>
  static int heldSamples(const Slots& slots) {
    return static_cast<int>(std::count_if(slots.begin() + 1, slots.end(), [](const auto& s) { return s.has_value(); }));
  }

  // Index of the current row's first cell.
  int rowStart() const { return track[static_cast<size_t>(trackPos)] + patternPos; }

  // One tick of the trackers whose voices read their cells on a row's first tick and run their effects
  // on the others; after speed ticks the song moves on to the next row.
  template <class Player, class Voice, class Row>
  void playTick(Player& player, Voice* first, const std::vector<Row>& patterns,
                void (Player::*readVoice)(Voice&, const Row&), void (Player::*tickVoice)(Voice&)) {
    // The row is fixed before its cells run: a jump in one voice moves the song at the row's end.
    const int base = rowStart();
    for (Voice* voice = first; voice; voice = voice->next) {
      if (tick == 0)
        (player.*readVoice)(*voice, patterns[static_cast<size_t>(base + voice->index)]);
      else
        (player.*tickVoice)(*voice);
    }
    if (++tick != speed) return;
    tick = 0;
    moveOn(patternPos + 4, 0);
    arrive();
  }

  // Clears the voices of a new playback, each on its own channel with the silent sample.
  template <class Voices, class Sample>
  void resetVoices(Voices& voices, Sample* silent) {
    for (auto& voice : voices) {
      voice.initialize();
      voice.channel = &amiga->channels[static_cast<size_t>(voice.index)];
      voice.sample = silent;
    }
  }

  // A position jump's target: the position before the one named, where the row's end moves on from.
  // trackplay: kept inside the order list, also when a second jump command cancels the move (B00).
  void jumpBefore(int param) { trackPos = (param - 1) & 127; }

  // Where a sample that does not loop goes on: the mixer's silent area after the samples.
  int silence() const { return static_cast<int>(amiga->memory.size()); }

  // A looped sample plays up to its loop's end, whatever its stored length, then repeats the loop; any
  // other plays once into the silence.
  void placeLoop(AmigaSample& sample, bool loops) const {
    if (loops) {
      sample.loopPtr = sample.pointer + sample.loop;
      sample.length = sample.loop + sample.repeat;
    } else {
      sample.loopPtr = silence();
      sample.repeat = 2;
    }
  }

  // The first bytes of a sample are kept silent: the hardware plays them while the loop is set up.
  void muteStart(int pointer, int bytes) {
    for (int i = pointer; i < pointer + bytes && i < silence(); ++i)
      amiga->memory[static_cast<size_t>(i)] = 0;
  }

  // Slot 0 of every sample list: two bytes of the silent area, for voices that have no sample yet.
  template <class Sample>
  Sample silentSample() const {
    Sample silent;
    silent.pointer = silent.loopPtr = silence();
    silent.length = silent.repeat = 2;
    return silent;
  }

  // Every move of the song to another row passes here: to row (x 4) of the same position while it lies
  // inside the pattern and no jump is pending, else to nextRow of the next order position; passing the
  // last position completes the song, which goes on at restart.
  void moveOn(int row, int nextRow);

  // trackplay: the row read next was read before in this pass, so the song has looped and ends as it
  // does at the end of its order list. Call it after moveOn for a row that will be read.
  void arrive() {
    if (songLoop.arrive(trackPos, patternPos >> 2)) amiga->complete(1);
  }

  SongLoop songLoop;
};

// Entry i of the period table, or the rows' closing 0 outside it.
constexpr int periodAt(int i) {
  return i >= 0 && i < static_cast<int>(ModPlayer::PERIODS.size())
             ? ModPlayer::PERIODS[static_cast<size_t>(i)]
             : 0;
}

// Index of the first entry of the plain row at or below period among the first count entries; count when none
// is.
constexpr int noteIndex(int period, int count = ModPlayer::ROW) {
  int i = 0;
  while (i < count && ModPlayer::PERIODS[static_cast<size_t>(i)] > period) ++i;
  return i;
}

constexpr int portamentoUp(int period, int amount) {
  return std::max(period - amount, ModPlayer::MIN_PERIOD);
}
constexpr int portamentoDown(int period, int amount) {
  return std::min(period + amount, ModPlayer::MAX_PERIOD);
}

// A volume slide: the high nibble raises, else the low nibble lowers, within 0 to 64.
constexpr int slideVolume(int volume, int param) {
  const int up = param >> 4;
  return std::clamp(up ? volume + up : volume - (param & 15), 0, 64);
}

// Offset of a vibrato or tremolo at position 0 to 255: depth x wave >> shift, negative in the second half.
constexpr int waveOffset(int position, int wave, int depth, int shift) {
  const int d = (depth * vibratoWave(position >> 2, wave)) >> shift;
  return position > 127 ? -d : d;
}

// The next position of a vibrato or tremolo whose speed is the parameter's high nibble.
constexpr int waveStep(int position, int param) { return (position + ((param >> 2) & 60)) & 255; }

// One tick of a tone portamento: period moves by portaSpeed towards portaPeriod and stops exactly there,
// which ends the slide. Returns false when no slide is set.
template <class Voice>
bool approachTarget(Voice& voice) {
  if (!voice.portaPeriod) return false;
  if (voice.portaDir) {
    voice.period -= voice.portaSpeed;
    if (voice.period <= voice.portaPeriod) {
      voice.period = voice.portaPeriod;
      voice.portaPeriod = 0;
    }
  } else {
    voice.period += voice.portaSpeed;
    if (voice.period >= voice.portaPeriod) {
      voice.period = voice.portaPeriod;
      voice.portaPeriod = 0;
    }
  }
  return true;
}

// The target of a tone portamento for the trackers without finetune: the note itself, 0 when the voice
// is already there; portaDir 1 slides towards smaller periods.
template <class Voice>
void aimAt(Voice& voice, int note) {
  if (note == voice.period) {
    voice.portaPeriod = 0;
    return;
  }
  voice.portaDir = note < voice.period ? 1 : 0;
  voice.portaPeriod = note;
}

}  // namespace trackplay
