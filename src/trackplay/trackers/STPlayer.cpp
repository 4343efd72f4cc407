#include "trackplay/trackers/STPlayer.h"

namespace trackplay {

namespace {

// A plausible text: not empty, all printable.
int legal(const std::string& text) {
  if (text.empty()) return 0;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 127) return 0;
  return 1;
}

}  // namespace

STPlayer::STPlayer(std::shared_ptr<Amiga> mixer) : ModPlayer(std::move(mixer)) {
  for (size_t i = 0; i + 1 < voices.size(); ++i) voices[i].next = &voices[i + 1];
}

void STPlayer::force(int value) {
  if (patterns.empty()) return;  // nothing loaded: no variant to play
  version = std::clamp(value, ULTIMATE_SOUNDTRACKER, DOC_SOUNDTRACKER_20);
}

void STPlayer::ntsc(int value) {
  AmigaPlayer::ntsc(value);
  // trackplay: only Ultimate SoundTracker times its ticks by the tempo byte; D.O.C. SoundTracker 9
  // files, played by their own replay code on an emulated Amiga, tick at the fixed rate. A tempo of 240
  // or more would leave no time for a tick; such songs keep the fixed one too.
  if (version != ULTIMATE_SOUNDTRACKER || tempo >= 240) return;
  amiga->samplesTick = timerTick((240 - tempo) * 122);
}

void STPlayer::loader(ByteStream& stream) {
  patterns.clear();
  for (auto& slot : samples) slot.reset();
  if (stream.length() < MIN_LENGTH) return;
  stream.position(0);
  title = stream.readString(20);
  int score = legal(title);
  version = ULTIMATE_SOUNDTRACKER;
  const int total = readSamples(stream, score);

  length = stream.readUnsignedByte();
  tempo = stream.readUnsignedByte();
  restart = 0;
  int highest = 0;
  for (int& entry : track) {
    const int pattern = stream.readUnsignedByte();
    if (pattern > 64) --score;
    highest = std::max(highest, pattern);
    entry = pattern * 256;
  }
  const int held = (stream.length() - total - PATTERNS_OFFSET) >> 2;
  // trackplay: data in which no cell lies inside the file is no module, however plausible its texts.
  if (held <= 0) {
    version = 0;
    return;
  }
  score += readCells(stream, std::min(held, (highest + 1) * 256), (highest + 1) * 256);
  amiga->store(stream, total);
  placeSamples();
  if (score < 1) {
    patterns.clear();
    version = 0;
  }
}

// Reads the fifteen headers, scores the names and returns the sample data's length.
int STPlayer::readSamples(ByteStream& stream, int& score) {
  int total = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    AmigaSample sample;
    sample.name = stream.readString(22);
    sample.length = stream.readUnsignedShort() * 2;
    stream.readUnsignedByte();
    sample.volume = stream.readUnsignedByte();
    sample.loop = stream.readUnsignedShort();  // in bytes, unlike the later trackers
    sample.repeat = stream.readUnsignedShort() * 2;
    if (!sample.length) continue;
    score += legal(sample.name);
    sample.pointer = total;
    total += sample.length;
    if (sample.length > 9999) version = MASTER_SOUNDTRACKER;
    samples[i] = sample;
  }
  return total;
}

// Reads the first held cells (the rest stay empty) and returns what they add to the score.
int STPlayer::readCells(ByteStream& stream, int held, int cells) {
  int score = 0;
  patterns.assign(static_cast<size_t>(cells), AmigaRow{});
  stream.position(PATTERNS_OFFSET);
  for (int i = 0; i < held; ++i) {
    AmigaRow& row = patterns[static_cast<size_t>(i)];
    row.note = stream.readUnsignedShort();
    const int byte = stream.readUnsignedByte();
    row.sample = byte >> 4;
    row.effect = byte & 15;
    row.param = stream.readUnsignedByte();
    if (row.effect >= FX_TONE_PORTAMENTO && row.effect <= FX_VOLUME_SLIDE) --score;
    if (row.note && (row.note < MIN_PERIOD || row.note > MAX_PERIOD)) --score;
    if (row.sample && !samples[static_cast<size_t>(row.sample)]) row.sample = 0;
    if (row.effect > UST_PITCH_BEND || (row.effect == FX_ARPEGGIO && row.param)) version = DOC_SOUNDTRACKER_9;
    if (row.effect == FX_POSITION_JUMP || row.effect == FX_PATTERN_BREAK) version = DOC_SOUNDTRACKER_20;
  }
  return score;
}

void STPlayer::placeSamples() {
  for (auto& slot : samples) {
    if (!slot) continue;
    AmigaSample& sample = *slot;
    if (sample.loop) {
      // SoundTracker quirk: a looped sample plays only its loop, from the loop start.
      sample.loopPtr = sample.pointer = sample.pointer + sample.loop;
      sample.length = sample.repeat;
    } else {
      sample.loopPtr = silence();
      sample.repeat = 2;
    }
    muteStart(sample.pointer, 4);
  }
  samples[0] = silentSample<AmigaSample>();
}

void STPlayer::initialize() {
  AmigaPlayer::initialize();
  ntsc(standard);
  speed = 6;
  rewind();
  resetVoices(voices, &*samples[0]);
}

void STPlayer::process() {
  playTick(*this, &voices[0], patterns, &STPlayer::readVoice, &STPlayer::tickEffect);
}

void STPlayer::readVoice(STVoice& voice, const AmigaRow& row) {
  AmigaChannel& chan = *voice.channel;
  voice.enabled = 0;
  voice.period = row.note;
  voice.effect = row.effect;
  voice.param = row.param;
  if (row.sample) {
    voice.sample = &*samples[static_cast<size_t>(row.sample)];
    const bool volumeNow =
        (version == DOC_SOUNDTRACKER_9 || version == MASTER_SOUNDTRACKER) && voice.effect == FX_SET_VOLUME;
    chan.volume(volumeNow ? voice.param : voice.sample->volume);
  }
  if (row.note) {
    voice.enabled = 1;
    chan.enabled(0);
    chan.pointer = voice.sample->pointer;
    chan.length = voice.sample->length;
    chan.period(row.note);
    voice.last = row.note;
    chan.enabled(1);
  }
  chan.pointer = voice.sample->loopPtr;
  chan.length = voice.sample->repeat;
  if (version == DOC_SOUNDTRACKER_20) rowCommand(voice);
}

void STPlayer::rowCommand(STVoice& voice) {
  switch (voice.effect) {
    case FX_POSITION_JUMP:
      // SoundTracker quirk: the jump commands toggle the flag, so two of them on one row cancel.
      jumpBefore(voice.param);
      jumpFlag ^= 1;
      break;
    case FX_SET_VOLUME:
      voice.channel->volume(voice.param);
      break;
    case FX_PATTERN_BREAK:
      jumpFlag ^= 1;
      break;
    case FX_EXTENDED:
      amiga->filter.active = voice.param ^ 1;
      break;
    case FX_SET_SPEED:
      if (voice.param) speed = voice.param & 15;
      break;
    default:
      break;
  }
}

void STPlayer::tickEffect(STVoice& voice) {
  // SoundTracker quirk: a voice whose parameter is 0 does nothing on these ticks, not even an arpeggio.
  if (!voice.param) return;
  if (version == ULTIMATE_SOUNDTRACKER) {
    if (voice.effect == UST_ARPEGGIO) arpeggio(voice);
    if (voice.effect == UST_PITCH_BEND) pitchBend(voice);
    return;
  }
  switch (voice.effect) {
    case FX_ARPEGGIO:
      arpeggio(voice);
      break;
    case FX_PORTAMENTO_UP:
      portamento(voice, portamentoUp(voice.period, voice.param & 15));
      break;
    case FX_PORTAMENTO_DOWN:
      portamento(voice, portamentoDown(voice.period, voice.param & 15));
      break;
    default:
      break;
  }
  if (version == DOC_SOUNDTRACKER_20) return;
  // SoundTracker quirk: before 2.0 volume, filter and speed act on the ticks after the first.
  switch (voice.effect) {
    case FX_SET_VOLUME:
      voice.channel->volume(voice.param);
      break;
    case FX_EXTENDED:
      amiga->filter.active = 0;
      break;
    case FX_SET_SPEED:
      speed = voice.param & 15;
      break;
    default:
      break;
  }
}

void STPlayer::arpeggio(STVoice& voice) {
  AmigaChannel& chan = *voice.channel;
  const int x = tick % 3;
  if (x == 0) {
    chan.period(voice.last);
    return;
  }
  const int n = x == 1 ? voice.param >> 4 : voice.param & 15;
  int i = 0;
  while (i < ROW && PERIODS[static_cast<size_t>(i)] != voice.last) ++i;
  // trackplay: a note outside the table, or an offset beyond it, leaves the period alone.
  if (i + n < ROW) chan.period(PERIODS[static_cast<size_t>(i + n)]);
}

void STPlayer::pitchBend(STVoice& voice) {
  const int up = voice.param >> 4;
  voice.period += up ? up : -(voice.param & 15);
  voice.channel->period(voice.period);
}

void STPlayer::portamento(STVoice& voice, int period) {
  voice.period = period;
  voice.channel->period(period);
}

}  // namespace trackplay
