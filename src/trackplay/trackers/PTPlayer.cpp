/*
 * Loads a four-voice module into cells, sample records and mixer memory, then plays it one tick
 * per process call. Tick 0 reads a row of four cells, triggers notes and runs the immediate
 * effects; later ticks, and tick 0 of a delayed row, run the per-tick effects. Each voice keeps
 * its own base period and volume, so vibrato, tremolo and arpeggio change only what the channel
 * gets. Loops, breaks and delays set flags that advanceTick acts on when the row ends. A load and
 * then initialize must come before process.
 */
#include "trackplay/trackers/PTPlayer.h"

#include <algorithm>

namespace trackplay {

namespace {

// Finetunes are stored already multiplied by this stride, so they are direct offsets into PERIODS:
// finetune 2 is held as 74.
constexpr int ROW = 37;

// Sixteen finetune rows of 36 periods (C-1 to B-3) and a closing 0, in file finetune order.
constexpr std::array<int, 16 * ROW> PERIODS = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320, 302, 285, 269,
    254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113, 0,   850, 802, 757, 715, 674,
    637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318, 300, 284, 268, 253, 239, 225, 213, 201,
    189, 179, 169, 159, 150, 142, 134, 126, 119, 113, 0,   844, 796, 752, 709, 670, 632, 597, 563, 532, 502,
    474, 447, 422, 398, 376, 355, 335, 316, 298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149,
    141, 133, 125, 118, 112, 0,   838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373,
    352, 332, 314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111,
    0,   832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312, 294, 278,
    262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110, 0,   826, 779, 736, 694,
    655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309, 292, 276, 260, 245, 232, 219, 206,
    195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109, 0,   820, 774, 730, 689, 651, 614, 580, 547, 516,
    487, 460, 434, 410, 387, 365, 345, 325, 307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154,
    145, 137, 129, 122, 115, 109, 0,   814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384,
    363, 342, 323, 305, 288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114,
    108, 0,   907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 0,   900, 850, 802,
    757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318, 300, 284, 268, 253, 238,
    225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119, 0,   894, 844, 796, 752, 709, 670, 632, 597,
    563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177,
    167, 158, 149, 141, 133, 125, 118, 0,   887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444,
    419, 395, 373, 352, 332, 314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132,
    125, 118, 0,   881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
    312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117, 0,   875, 826,
    779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309, 292, 276, 260, 245,
    232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 0,   868, 820, 774, 730, 689, 651, 614,
    580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307, 290, 274, 258, 244, 230, 217, 205, 193, 183,
    172, 163, 154, 145, 137, 129, 122, 115, 0,   862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457,
    431, 407, 384, 363, 342, 323, 305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136,
    128, 121, 114, 0};

constexpr std::array<int, 32> VIBRATO = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                         224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                         212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

constexpr std::array<int, 16> FUNKREP = {0, 5, 6, 7, 8, 10, 11, 13, 16, 19, 22, 26, 32, 43, 64, 128};

constexpr int MIN_PERIOD = 113;
constexpr int MAX_PERIOD = 856;

bool isExtended(int step, int command) { return (step & 0xFF0) == (0xE00 | command << 4); }

// Periods are +/- x around the voice's base; the depth and speed share one remembered byte.
int rememberNibbles(int stored, int param) {
  // A zero nibble keeps the old one: stored 0x48 with param 0x06 gives 0x46.
  if (param & 0xF0) stored = (stored & 0x0F) | (param & 0xF0);
  if (param & 0x0F) stored = (stored & 0xF0) | (param & 0x0F);
  return stored;
}

// The amplitude 0 to 255 of a vibrato or tremolo wave at a position 0 to 255.
int waveAmplitude(int position, int wave) {
  // The 256 positions hold two half waves, so 16 and 144 both give entry 4; the caller chooses the
  // sign.
  const int i = (position >> 2) & 31;
  switch (wave & 3) {
    case 0:
      return VIBRATO[static_cast<size_t>(i)];
    case 1:
      return position <= 127 ? i * 8 : 255 - i * 8;
    default:
      return 255;
  }
}

// Entries beyond the table read as the rows' closing 0.
int tableEntry(int index) {
  return index >= 0 && index < static_cast<int>(PERIODS.size()) ? PERIODS[static_cast<size_t>(index)] : 0;
}

// Index (0 to 36) of the first entry of a finetune row that is at or below period.
int rowSearch(int finetune, int period) {
  // A period below all 36 entries stops at the closing 0 and never runs into the next row. In row
  // 0, period 600 passes 604 and returns 7, the column of 570.
  int i = 0;
  while (i < ROW - 1 && tableEntry(finetune + i) > period) ++i;
  return i;
}

}  // namespace

PTPlayer::PTPlayer(std::shared_ptr<Amiga> mixer) : AmigaPlayer(std::move(mixer)) {
  for (size_t i = 0; i + 1 < voices.size(); ++i) voices[i].next = &voices[i + 1];
}

int PTPlayer::sampleCount() const {
  // Slot 0 is the silent sample of empty rows, not one of the module's.
  return static_cast<int>(
      std::count_if(samples.begin() + 1, samples.end(), [](const auto& s) { return s.has_value(); }));
}

void PTPlayer::force(int value) {
  // Without a loaded song there is nothing to play in any variant.
  if (patterns.empty()) {
    version = 0;
    return;
  }
  // Values outside 1 to 3 go to the nearest variant. The vibrato shift must change with it, as
  // vibrato reads only vibratoDepth.
  version = std::clamp(value, PROTRACKER_10, PROTRACKER_12);
  vibratoDepth = version == PROTRACKER_10 ? 6 : 7;
}

void PTPlayer::loader(ByteStream& stream) {
  if (stream.length() < 2150) return;
  stream.position(1080);
  const std::string tag = stream.readString(4);
  if (tag != "M.K." && tag != "M!K!") return;

  patterns.clear();
  for (auto& slot : samples) slot.reset();
  stream.position(0);
  title = stream.readString(20);
  version = PROTRACKER_10;

  int total = 0;
  for (size_t s = 1; s < samples.size(); ++s) {
    PTSample sample;
    sample.name = stream.readString(22);
    const int words = stream.readUnsignedShort();
    // Only the low nibble of the finetune byte is a finetune; the table has sixteen rows.
    sample.finetune = (stream.readUnsignedByte() & 0x0F) * ROW;
    sample.volume = stream.readUnsignedByte();
    sample.loop = stream.readUnsignedShort() * 2;
    sample.repeat = stream.readUnsignedShort() * 2;
    if (!words) continue;
    sample.length = sample.realLen = words * 2;
    sample.pointer = total;
    total += sample.length;
    samples[s] = sample;
  }

  length = stream.readUnsignedByte();
  stream.readUnsignedByte();  // restart position: not used by these trackers
  int highest = 0;
  // Entries become cell offsets, 64 rows of 4 cells: pattern 3 becomes 768. Entries past length
  // count towards the highest pattern too.
  for (int& entry : track) {
    const int pattern = stream.readUnsignedByte();
    highest = std::max(highest, pattern);
    entry = pattern * 256;
  }

  stream.position(1084);
  const int cells = (highest + 1) * 256;
  // Patterns cut short end the load with end of data; find that out before allocating for them.
  if (stream.bytesAvailable() < cells * 4) throw EndOfDataError();
  patterns.resize(static_cast<size_t>(cells));
  // Unpacks one 32-bit cell: 0x11AC2C20 gives note 0x1AC or 428, effect 12, param 0x20 and, from
  // two split nibbles, sample 0x12 or 18.
  for (PTRow& row : patterns) {
    const uint32_t c = stream.readUnsignedInt();
    row.step = static_cast<int>(c);
    row.note = static_cast<int>(c >> 16 & 0xFFF);
    row.effect = static_cast<int>(c >> 8 & 0x0F);
    row.param = static_cast<int>(c & 0xFF);
    const int number = static_cast<int>((c >> 24 & 0xF0) | (c >> 12 & 0x0F));
    // Numbers past 31 or of empty slots become 0, meaning no new sample; readVoice relies on this
    // when it dereferences the slot.
    row.sample = number < 32 && samples[static_cast<size_t>(number)] ? number : 0;
    if (row.effect == 15 && row.param > 31) version = PROTRACKER_11;
    if (row.effect == 8) version = PROTRACKER_12;
  }

  amiga->store(stream, total);
  for (auto& slot : samples) {
    if (!slot) continue;
    PTSample& sample = *slot;
    // A looped sample plays up to its loop end, then repeats from loopPtr: loop 1000 and repeat
    // 200 give length 1200. With no loop start, a repeat of 4 bytes or less counts as unlooped.
    if (sample.loop || sample.repeat > 4) {
      sample.loopPtr = sample.pointer + sample.loop;
      sample.length = sample.loop + sample.repeat;
    } else {
      sample.loopPtr = static_cast<int>(amiga->memory.size());
      sample.repeat = 2;
    }
    // The first word of every sample is kept silent: the hardware plays it while the loop is set up.
    amiga->memory[static_cast<size_t>(sample.pointer)] = 0;
    amiga->memory[static_cast<size_t>(sample.pointer) + 1] = 0;
  }

  // Filled after the loop above, which would otherwise write at this slot's pointer, past the
  // stored data. initialize points every voice here.
  PTSample silent;
  silent.pointer = silent.loopPtr = static_cast<int>(amiga->memory.size());
  silent.length = silent.repeat = 2;
  samples[0] = silent;
  vibratoDepth = version == PROTRACKER_10 ? 6 : 7;
}

void PTPlayer::initialize() {
  tempo = 125;
  speed = 6;
  trackPos = patternPos = patternBreak = patternDelay = breakPos = jumpFlag = 0;
  AmigaPlayer::initialize();
  // voice.sample points into samples, whose slots a load empties, so the voices must be set up
  // again after each load.
  for (PTVoice& voice : voices) {
    voice.initialize();
    voice.channel = &amiga->channels[static_cast<size_t>(voice.index)];
    voice.sample = &*samples[0];
  }
}

void PTPlayer::process() {
  if (tick == 0) {
    if (patternDelay)
      effects();
    else
      readRow();
  } else {
    effects();
  }
  advanceTick();
}

void PTPlayer::readRow() {
  const int base = track[static_cast<size_t>(trackPos)] + patternPos;
  for (PTVoice* voice = &voices[0]; voice; voice = voice->next)
    readVoice(*voice, patterns[static_cast<size_t>(base + voice->index)]);
  // Second pass: the channels go on with the sample start loaded, and only then do pointer and
  // length change to the loop, which follows when the start has played out. Writing the loop first
  // would lose the start of the note.
  for (PTVoice* voice = &voices[0]; voice; voice = voice->next) {
    AmigaChannel& chan = *voice->channel;
    if (voice->enabled == 1) chan.enabled(1);
    chan.pointer = voice->loopPtr;
    chan.length = voice->repeat;
  }
}

void PTPlayer::readVoice(PTVoice& voice, const PTRow& row) {
  AmigaChannel& chan = *voice.channel;
  voice.enabled = 0;
  // step still holds the previous cell here, so this test must come before the assignment.
  if (voice.step == 0) chan.period(voice.period);
  voice.step = row.step;
  voice.effect = row.effect;
  voice.param = row.param;

  if (row.sample) {
    const PTSample& sample = *samples[static_cast<size_t>(row.sample)];
    voice.sample = &sample;
    voice.pointer = sample.pointer;
    voice.length = sample.length;
    voice.loopPtr = voice.funkWave = sample.loopPtr;
    voice.repeat = sample.repeat;
    voice.finetune = sample.finetune;
    voice.volume = sample.volume;
    chan.volume(sample.volume);
  }

  if (!row.note) {
    moreEffects(voice);
    return;
  }

  if (isExtended(voice.step, 0x5)) {
    voice.finetune = (voice.param & 15) * ROW;
  } else if (voice.effect == 3 || voice.effect == 5) {
    if (row.note == voice.period) {
      voice.portaPeriod = 0;
    } else {
      int i = voice.finetune + rowSearch(voice.finetune, row.note);
      // Rows from 8 on hold higher periods than row 0, so the search lands one column late.
      // Finetune 8 with note 428 finds column 13; column 12 gives 453, as for a normal note.
      if (voice.finetune >= 8 * ROW) --i;
      voice.portaPeriod = tableEntry(i);
      voice.portaDir = voice.portaPeriod > voice.period ? 0 : 1;
    }
    moreEffects(voice);
    return;
  } else if (voice.effect == 9) {
    // The offset must be in voice.pointer and voice.length before the channel is loaded from them.
    // The call at the end moves them again, which shows in later starts without a sample number.
    moreEffects(voice);
  }

  // Row 0 turns the cell's period into a column, which is then read in the finetuned row: 428 is
  // column 12, giving 425 for finetune 1.
  voice.period = tableEntry(voice.finetune + rowSearch(0, row.note));

  // A delayed note leaves the old sound running; extended starts the new one when tick equals x,
  // which for x = 0 is now.
  if (isExtended(voice.step, 0xD)) {
    if (voice.funkSpeed) updateFunk(voice);
    extended(voice);
    return;
  }

  if (voice.vibratoWave < 4) voice.vibratoPos = 0;
  if (voice.tremoloWave < 4) voice.tremoloPos = 0;

  chan.enabled(0);
  chan.pointer = voice.pointer;
  chan.length = voice.length;
  chan.period(voice.period);
  voice.enabled = 1;
  moreEffects(voice);
}

void PTPlayer::advanceTick() {
  if (++tick < speed) return;
  tick = 0;
  patternPos += 4;
  // Stays on the row until the counter runs out. EE2 stores 3, so 3 to 2 and 2 to 1 stay, and 1 to
  // 0 moves on.
  if (patternDelay && --patternDelay) patternPos -= 4;
  // A pattern loop stays in the same pattern. Clearing breakPos makes the next pattern start at
  // row 0 unless a break sets it.
  if (patternBreak) {
    patternBreak = 0;
    patternPos = breakPos;
    breakPos = 0;
  }
  if (patternPos >= 256 || jumpFlag) {
    patternPos = breakPos;
    breakPos = 0;
    jumpFlag = 0;
    trackPos = (trackPos + 1) & 127;
    if (trackPos == length) {
      trackPos = 0;
      amiga->complete(1);
    }
  }
}

void PTPlayer::moreEffects(PTVoice& voice) {
  if (voice.funkSpeed) updateFunk(voice);
  AmigaChannel& chan = *voice.channel;
  const int param = voice.param;
  switch (voice.effect) {
    case 9: {
      // A zero parameter reuses the last offset. 902 skips 512 bytes and shortens the length to
      // match; an offset at or past the end leaves two bytes.
      if (param) voice.offset = param;
      const int bytes = voice.offset * 256;
      if (bytes >= voice.length) {
        voice.length = 2;
      } else {
        voice.pointer += bytes;
        voice.length -= bytes;
      }
      break;
    }
    case 11:
      // advanceTick adds 1, so parameter 0 gives -1 here and lands on 0. Voices run in order:
      // effect 13 in a later voice can still choose the row, but one in an earlier voice is
      // cleared here.
      trackPos = param - 1;
      breakPos = 0;
      jumpFlag = 1;
      break;
    case 12:
      voice.volume = std::min(param, 64);
      chan.volume(voice.volume);
      break;
    case 13: {
      // The parameter is two decimal digits.
      const int row = (param >> 4) * 10 + (param & 15);
      breakPos = row > 63 ? 0 : row * 4;
      jumpFlag = 1;
      break;
    }
    case 14:
      extended(voice);
      break;
    case 15:
      if (param == 0) break;
      // Below 32 sets ticks per row; from 32 on sets samples per tick, rounded down: 125 gives
      // 882.
      if (param < 32)
        speed = param;
      else
        amiga->samplesTick = 110250 / param;
      break;
    default:
      break;
  }
}

void PTPlayer::effects() {
  for (PTVoice* voice = &voices[0]; voice; voice = voice->next) tickEffect(*voice);
}

void PTPlayer::tickEffect(PTVoice& voice) {
  if (voice.funkSpeed) updateFunk(voice);
  AmigaChannel& chan = *voice.channel;
  if ((voice.step & 0xFFF) == 0) {
    chan.period(voice.period);
    return;
  }
  const int param = voice.param;
  switch (voice.effect) {
    case 0: {
      // Arpeggio cycles base, high nibble, low nibble: 0x37 sounds 3 semitones up on tick 1, 7 on
      // tick 2 and the base on tick 3.
      const int k = tick % 3;
      if (k == 0) {
        chan.period(voice.period);
        break;
      }
      const int x = k == 1 ? param >> 4 : param & 15;
      chan.period(tableEntry(voice.finetune + rowSearch(voice.finetune, voice.period) + x));
      break;
    }
    case 1:
      voice.period = std::max(voice.period - param, MIN_PERIOD);
      chan.period(voice.period);
      break;
    case 2:
      voice.period = std::min(voice.period + param, MAX_PERIOD);
      chan.period(voice.period);
      break;
    case 3:
      // The speed is remembered for parameter 0 and for effect 5, whose own parameter is a volume
      // slide.
      if (param) {
        voice.portaSpeed = param;
        voice.param = 0;
      }
      tonePortamento(voice);
      break;
    case 4:
      if (param) voice.vibratoParam = rememberNibbles(voice.vibratoParam, param);
      vibrato(voice);
      break;
    case 5:
      tonePortamento(voice);
      volumeSlide(voice);
      break;
    case 6:
      vibrato(voice);
      volumeSlide(voice);
      break;
    case 7:
      tremolo(voice);
      break;
    case 10:
      volumeSlide(voice);
      break;
    case 14:
      extended(voice);
      break;
    default:
      break;
  }
}

void PTPlayer::tonePortamento(PTVoice& voice) {
  // No target means no slide. A step that would pass the target ends on it: 430 with speed 4 and
  // target 428 gives 428.
  if (!voice.portaPeriod) return;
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
  // Glissando rounds only what is heard; voice.period keeps the exact value. In row 0, period 600
  // sounds as 570.
  voice.channel->period(voice.glissando ? tableEntry(voice.finetune + rowSearch(voice.finetune, voice.period))
                                        : voice.period);
}

void PTPlayer::vibrato(PTVoice& voice) {
  const int a = waveAmplitude(voice.vibratoPos, voice.vibratoWave);
  // At depth 8 and amplitude 255, shift 7 swings by 15 and shift 6 by 31. voice.period is not
  // changed, so the swing cannot add up.
  const int d = ((voice.vibratoParam & 15) * a) >> vibratoDepth;
  voice.channel->period(voice.vibratoPos > 127 ? voice.period - d : voice.period + d);
  // The step is the high nibble times 4: 0x48 moves 16 positions, a full wave in 16 ticks.
  voice.vibratoPos = (voice.vibratoPos + ((voice.vibratoParam >> 2) & 60)) & 255;
}

void PTPlayer::tremolo(PTVoice& voice) {
  AmigaChannel& chan = *voice.channel;
  chan.period(voice.period);
  if (voice.param) voice.tremoloParam = rememberNibbles(voice.tremoloParam, voice.param);
  const int a = waveAmplitude(voice.tremoloPos, voice.tremoloWave);
  const int d = ((voice.tremoloParam & 15) * a) >> 6;
  chan.volume(voice.tremoloPos > 127 ? voice.volume - d : voice.volume + d);
  voice.tremoloPos = (voice.tremoloPos + ((voice.tremoloParam >> 2) & 60)) & 255;
}

void PTPlayer::volumeSlide(PTVoice& voice) {
  const int up = voice.param >> 4;
  voice.volume = std::clamp(up ? voice.volume + up : voice.volume - (voice.param & 15), 0, 64);
  voice.channel->volume(voice.volume);
}

// Called on tick 0 and on later ticks alike, so commands bound to one tick test it themselves. A
// pattern delay brings tick 0 round again and repeats those.
void PTPlayer::extended(PTVoice& voice) {
  AmigaChannel& chan = *voice.channel;
  const int x = voice.param & 15;
  switch (voice.param >> 4) {
    case 0x0:
      amiga->filter.active = x;
      break;
    case 0x1:
      if (tick) break;
      voice.period = std::max(voice.period - x, MIN_PERIOD);
      chan.period(voice.period);
      break;
    case 0x2:
      if (tick) break;
      voice.period = std::min(voice.period + x, MAX_PERIOD);
      chan.period(voice.period);
      break;
    case 0x3:
      voice.glissando = x;
      break;
    case 0x4:
      voice.vibratoWave = x;
      break;
    case 0x5:
      voice.finetune = x * ROW;
      break;
    case 0x6:
      if (tick) break;
      if (x == 0) {
        voice.loopPos = patternPos >> 2;
        break;
      }
      // E62 jumps back with the counter at 2, then at 1, and runs on at 0, so the section is heard
      // three times.
      if (voice.loopCtr)
        --voice.loopCtr;
      else
        voice.loopCtr = x;
      if (voice.loopCtr) {
        breakPos = voice.loopPos * 4;
        patternBreak = 1;
      }
      break;
    case 0x7:
      voice.tremoloWave = x;
      break;
    case 0x8:
      karplusStrong(voice);
      break;
    case 0x9:
      // x = 0 must be ruled out before the remainder. E93 at speed 8 restarts on ticks 3 and 6.
      if (tick && x && voice.period && tick % x == 0) restart(voice);
      break;
    case 0xA:
      if (tick) break;
      voice.volume = std::min(voice.volume + x, 64);
      chan.volume(voice.volume);
      break;
    case 0xB:
      if (tick) break;
      voice.volume = std::max(voice.volume - x, 0);
      chan.volume(voice.volume);
      break;
    case 0xC:
      if (tick != x) break;
      voice.volume = 0;
      chan.volume(0);
      break;
    case 0xD:
      if (tick == x && voice.period) restart(voice);
      break;
    case 0xE:
      // Without the zero test, the delayed passes of the same row would arm the delay again and
      // the song would never move on.
      if (tick == 0 && patternDelay == 0) patternDelay = x + 1;
      break;
    case 0xF:
      if (tick) break;
      voice.funkSpeed = x;
      if (x) updateFunk(voice);
      break;
    default:
      break;
  }
}

// Does at once what readVoice and readRow split between them: load the start, switch on, then
// queue the loop. With the loop written before switching on, the note would begin inside it.
void PTPlayer::restart(PTVoice& voice) {
  AmigaChannel& chan = *voice.channel;
  chan.enabled(0);
  chan.pointer = voice.pointer;
  chan.length = voice.length;
  chan.delay = 30;
  chan.enabled(1);
  chan.pointer = voice.loopPtr;
  chan.length = voice.repeat;
  chan.period(voice.period);
}

void PTPlayer::updateFunk(PTVoice& voice) {
  // Speed 15 reaches 128 on each call; speed 1 adds 5 and needs 26 calls. Any surplus is dropped.
  voice.funkPos += FUNKREP[static_cast<size_t>(voice.funkSpeed & 15)];
  if (voice.funkPos < 128) return;
  voice.funkPos = 0;
  AmigaChannel& chan = *voice.channel;
  if (version == PROTRACKER_10) {
    // Funk repeat: the loop window walks through the sample one loop length at a time.
    const int end = voice.pointer + voice.sample->realLen - voice.repeat;
    // end is the last start where a whole window fits: pointer 0, realLen 1000, loop 200 and
    // repeat 200 visit 400, 600 and 800, then 200 again.
    int p = voice.funkWave + voice.repeat;
    if (p > end) {
      p = voice.loopPtr;
      chan.length = voice.repeat;
    }
    chan.pointer = voice.funkWave = p;
    return;
  }
  // Invert loop: one byte of the loop is negated per step, for good (until the next load).
  int p = voice.funkWave + 1;
  // The position moves before use, so a 4-byte loop at 100 is negated in the order 101, 102, 103,
  // 100.
  if (p >= voice.loopPtr + voice.repeat) p = voice.loopPtr;
  voice.funkWave = p;
  if (p >= 0 && p < static_cast<int>(amiga->memory.size())) {
    int& value = amiga->memory[static_cast<size_t>(p)];
    value = -value;
  }
}

// E8x: each byte of the loop becomes the mean of itself and its successor; the loop's last byte is
// paired with its first, so the loop stays seamless as it smooths.
void PTPlayer::karplusStrong(const PTVoice& voice) {
  auto& memory = amiga->memory;
  const int size = static_cast<int>(memory.size());
  const int start = voice.loopPtr;
  const int end = std::min(start + voice.repeat, size) - 1;
  if (start < 0 || end <= start) return;
  // Going forward in place, each byte sees its successor's old value, but the last sees the first
  // already averaged: 8, 4, 0, 4 becomes 6, 2, 2, 5. extended calls this without a tick test, so
  // the smoothing repeats on each tick.
  for (int i = start; i < end; ++i)
    memory[static_cast<size_t>(i)] =
        (memory[static_cast<size_t>(i)] + memory[static_cast<size_t>(i) + 1]) / 2;
  memory[static_cast<size_t>(end)] =
      (memory[static_cast<size_t>(end)] + memory[static_cast<size_t>(start)]) / 2;
}

}  // namespace trackplay
