#include "trackplay/soundfx/FXPlayer.h"

#include <algorithm>
#include <limits>

namespace trackplay {

const std::array<int, 67> FXPlayer::PERIODS = {
    1076, 1016, 960, 906,                                                    // below C-1
    856,  808,  762, 720, 678, 640, 604, 570, 538, 508, 480, 453,            // C-1 to B-1
    428,  404,  381, 360, 339, 320, 302, 285, 269, 254, 240, 226,            // C-2 to B-2
    214,  202,  190, 180, 170, 160, 151, 143, 135, 127, 120, 113,            // C-3 to B-3
    113,  113,  113, 113, 113, 113, 113, 113, 113, 113, 113, 113, 113, 113,  // B-3 again: offsets
    113,  113,  113, 113, 113, 113, 113, 113, 113, 113, 113, 113,            // above it stay on it
    -1};                                                                     // the end marker

namespace {

constexpr int SHORT_HEADERS = 15;
constexpr int LONG_HEADERS = 31;
constexpr int END_MARKER = 66;
constexpr int HIGHEST_PERIOD = 856;

// Index of the first entry equal to period, END_MARKER included; -1 when there is none.
int periodIndex(int period) {
  for (int i = 0; i <= END_MARKER; ++i)
    if (FXPlayer::PERIODS[static_cast<size_t>(i)] == period) return i;
  return -1;
}

}  // namespace

FXPlayer::FXPlayer(std::shared_ptr<Amiga> mixer) : AmigaPlayer(std::move(mixer)) {
  for (size_t i = 0; i + 1 < voices.size(); ++i) voices[i].next = &voices[i + 1];
}

void FXPlayer::force(int value) {
  if (patterns.empty()) {
    version = 0;
    return;
  }
  version = std::clamp(value, SOUNDFX_10, SOUNDFX_20);
}

void FXPlayer::ntsc(int value) {
  AmigaPlayer::ntsc(value);
  // The tempo word is the CIA timer's period.
  // trackplay: a tempo word below 17 would give ticks shorter than a frame, and the pull loop needs
  // at least one.
  amiga->samplesTick = std::max(timerTick(tempo), 1.0);
}

void FXPlayer::loader(ByteStream& stream) {
  // Nothing of an earlier song may survive a declined load, or force could play it.
  patterns.clear();
  if (stream.length() < 1686) return;
  int count = 0, headers = 0, orders = 0, cells = 0;
  stream.position(60);
  if (stream.readString(4) == "SONG") {
    count = SHORT_HEADERS;
    headers = 80;
    orders = 530;
    cells = 660;
  } else {
    stream.position(124);
    if (stream.readString(4) != "SO31" || stream.length() < 2350) return;
    count = LONG_HEADERS;
    headers = 144;
    orders = 1074;
    cells = 1208;
  }
  tempo = stream.readUnsignedShort();
  const int sampleBytes = readSamples(stream, count, headers);
  if (sampleBytes < 0) return;

  stream.position(orders);
  length = stream.readUnsignedByte();
  // trackplay: the order list holds 128 entries; a song of none or of more has nothing sound to play.
  if (length == 0 || length > static_cast<int>(track.size())) return;
  stream.readUnsignedByte();
  track.fill(0);
  int highest = 0;
  for (int p = 0; p < length; ++p) {
    const int pattern = stream.readUnsignedByte();
    highest = std::max(highest, pattern);
    track[static_cast<size_t>(p)] = pattern * 256;
  }

  stream.position(cells);
  const int found = readPatterns(stream, count, highest + 1);
  placeSamples(amiga->store(stream, sampleBytes));
  version = found;
}

int FXPlayer::readSamples(ByteStream& stream, int count, int headers) {
  samples.assign(static_cast<size_t>(count) + 1, std::nullopt);
  stream.position(0);
  long long total = 0;
  for (int s = 1; s <= count; ++s) {
    const uint32_t size = stream.readUnsignedInt();
    if (!size) continue;
    // trackplay: no sample can be larger than the file that holds it; such sizes are not SoundFX.
    if (size > static_cast<uint32_t>(stream.length())) return -1;
    AmigaSample sample;
    sample.pointer = static_cast<int>(total);
    total += size;
    samples[static_cast<size_t>(s)] = sample;
  }
  if (total > std::numeric_limits<int>::max()) return -1;
  stream.position(headers);
  for (int s = 1; s <= count; ++s) {
    auto& slot = samples[static_cast<size_t>(s)];
    if (!slot) {
      stream.position(stream.position() + 30);
      continue;
    }
    slot->name = stream.readString(22);
    slot->length = stream.readUnsignedShort() * 2;
    slot->volume = stream.readUnsignedShort();
    slot->loop = stream.readUnsignedShort();
    slot->repeat = stream.readUnsignedShort() * 2;
  }
  return static_cast<int>(total);
}

// Reads every cell and returns the version they tell: under "SONG" the last cell that uses a feature
// of 1.8 or 1.945 decides.
int FXPlayer::readPatterns(ByteStream& stream, int count, int patternCount) {
  const bool extended = count == LONG_HEADERS;
  int found = extended ? SOUNDFX_20 : SOUNDFX_10;
  const int cells = patternCount * 256;
  // Patterns cut short end the load with end of data; find that out before allocating for them.
  if (stream.bytesAvailable() < cells * 4) throw EndOfDataError();
  patterns.assign(static_cast<size_t>(cells), AmigaRow{});
  for (AmigaRow& row : patterns) {
    int note = stream.readShort();
    const int byte = stream.readUnsignedByte();
    row.param = stream.readUnsignedByte();
    row.effect = byte & 15;
    int sample = byte >> 4;
    if (extended && (note & 0x1000)) {
      sample += 16;
      if (note > 0) note &= 0xEFFF;
    }
    row.note = note;
    if (!extended) {
      if (row.effect == FX_SLIDE || note > HIGHEST_PERIOD) found = SOUNDFX_18;
      if (note < NOTE_HOLD) found = SOUNDFX_19;
    }
    row.sample = sample <= count && samples[static_cast<size_t>(sample)] ? sample : 0;
  }
  return found;
}

void FXPlayer::placeSamples(int base) {
  auto& memory = amiga->memory;
  const int end = static_cast<int>(memory.size());
  for (auto& slot : samples) {
    if (!slot) continue;
    AmigaSample& sample = *slot;
    sample.pointer += base;
    if (sample.loop) {
      sample.loopPtr = sample.pointer + sample.loop;
    } else {
      sample.loopPtr = end;
      sample.repeat = 2;
    }
    // The first bytes are kept silent: the hardware plays them while the loop is set up.
    for (int i = sample.pointer; i < std::min(sample.pointer + 4, end); ++i)
      memory[static_cast<size_t>(i)] = 0;
  }
  AmigaSample silent;
  silent.pointer = silent.loopPtr = end;
  silent.length = silent.repeat = 2;
  samples[0] = silent;
}

void FXPlayer::initialize() {
  AmigaPlayer::initialize();
  ntsc(standard);
  speed = 6;
  trackPos = patternPos = jumpFlag = 0;
  // trackplay: the songs' filter commands start from the same state at every playback.
  amiga->filter.active = 0;
  for (FXVoice& voice : voices) {
    voice.initialize();
    voice.channel = &amiga->channels[static_cast<size_t>(voice.index)];
    voice.sample = &*samples[0];
  }
}

void FXPlayer::process() {
  if (tick == 0)
    readRow();
  else
    effects();
  if (++tick == speed) {
    tick = 0;
    nextRow();
  }
}

// The one place where the song moves on: to the next row, or at a pattern's end or a break note to
// row 0 of the next order position.
void FXPlayer::nextRow() {
  patternPos += 4;
  if (patternPos != 256 && !jumpFlag) return;
  patternPos = jumpFlag = 0;
  if (++trackPos == length) {
    trackPos = 0;
    amiga->complete(1);
  }
}

void FXPlayer::readRow() {
  const int base = track[static_cast<size_t>(trackPos)] + patternPos;
  for (FXVoice* voice = &voices[0]; voice; voice = voice->next)
    readVoice(*voice, patterns[static_cast<size_t>(base + voice->index)]);
}

void FXPlayer::readVoice(FXVoice& voice, const AmigaRow& row) {
  voice.enabled = 0;
  voice.period = row.note;
  voice.effect = row.effect;
  voice.param = row.param;
  if (row.note == NOTE_HOLD) {
    voice.effect = 0;
    return;
  }
  AmigaChannel& chan = *voice.channel;
  if (row.sample) {
    voice.sample = &*samples[static_cast<size_t>(row.sample)];
    voice.volume = voice.sample->volume;
    if (row.effect == FX_VOLUME_UP)
      voice.volume += row.param;
    else if (row.effect == FX_VOLUME_DOWN)
      voice.volume -= row.param;
    chan.volume(voice.volume);
  }
  if (row.note) startNote(voice, row.note);
}

// Silence, break and restart codes restart the channel on the block it was last given.
void FXPlayer::startNote(FXVoice& voice, int note) {
  AmigaChannel& chan = *voice.channel;
  const AmigaSample& sample = *voice.sample;
  voice.last = note;
  voice.slideSpeed = voice.stepSpeed = 0;
  voice.enabled = 1;
  chan.enabled(0);
  switch (note) {
    case NOTE_SILENCE:
      chan.volume(0);
      break;
    case NOTE_BREAK:
      jumpFlag = 1;
      break;
    case NOTE_RESTART:
      break;
    default:
      chan.pointer = sample.pointer;
      chan.length = sample.length;
      chan.period(note);
      break;
  }
  chan.enabled(1);
  chan.pointer = sample.loopPtr;
  chan.length = sample.repeat;
}

void FXPlayer::effects() {
  for (FXVoice* voice = &voices[0]; voice; voice = voice->next) tickVoice(*voice);
}

void FXPlayer::tickVoice(FXVoice& voice) {
  // SoundFX 1.8 quirk: a hold note pauses even a running step or slide for its row.
  if (version == SOUNDFX_18 && voice.period == NOTE_HOLD) return;
  if (runStep(voice) || runSlide(voice)) return;
  switch (voice.effect) {
    case FX_ARPEGGIO:
      arpeggio(voice);
      break;
    case FX_PITCH_BEND:
      pitchBend(voice);
      break;
    case FX_FILTER_ON:
      amiga->filter.active = 1;
      break;
    case FX_FILTER_OFF:
      amiga->filter.active = 0;
      break;
    case FX_STEP_DOWN:
      startStep(voice, true);
      break;
    case FX_STEP_UP:
      startStep(voice, false);
      break;
    case FX_SLIDE:
      startSlide(voice);
      break;
    default:
      break;
  }
}

// A running step owns the voice's tick: true when it ran.
bool FXPlayer::runStep(FXVoice& voice) {
  if (!voice.stepSpeed) return false;
  voice.stepPeriod += voice.stepSpeed;
  const bool passed =
      voice.stepSpeed < 0 ? voice.stepPeriod < voice.stepWanted : voice.stepPeriod > voice.stepWanted;
  if (passed) {
    voice.stepPeriod = voice.stepWanted;
    // SoundFX 1.0 and 1.8 quirk: a finished step stays armed at its target, and so keeps the effect
    // column from running until the next note.
    if (version >= SOUNDFX_19) voice.stepSpeed = 0;
  }
  if (version >= SOUNDFX_19) voice.last = voice.stepPeriod;
  voice.channel->period(voice.stepPeriod);
  return true;
}

// The slide moves the pitch by 8 every c ticks between its centre - a and centre + a, upwards first.
// True when it is waiting between its moves, which skips the effect on those ticks.
bool FXPlayer::runSlide(FXVoice& voice) {
  const int every = voice.slideParam & 15;
  if (!voice.slideSpeed || !every) return false;
  if (++voice.slideCtr != every) return true;
  voice.slideCtr = 0;
  const int reach = (voice.slideParam >> 4) * 8;
  if (voice.slideDir == 0) {
    voice.slidePeriod += 8;
    if (voice.slidePeriod == voice.slideSpeed + reach) voice.slideDir = 1;
  } else {
    voice.slidePeriod -= 8;
    if (voice.slidePeriod == voice.slideSpeed - reach) voice.slideDir = 0;
  }
  voice.channel->period(voice.slidePeriod);
  return false;
}

void FXPlayer::arpeggio(FXVoice& voice) {
  const int phase = tick % 3;
  if (phase == 2) {
    voice.channel->period(voice.last);
    return;
  }
  const int i = periodIndex(voice.last);
  // trackplay: a note that is not in the table (an off-table period or a code) has no arpeggio.
  if (i < 0 || i == END_MARKER) return;
  const int offset = phase == 1 ? voice.param & 15 : voice.param >> 4;
  voice.channel->period(PERIODS[static_cast<size_t>(std::min(i + offset, END_MARKER - 1))]);
}

void FXPlayer::pitchBend(FXVoice& voice) {
  const int up = voice.param >> 4;
  if (up)
    voice.period += up;
  else
    voice.period -= voice.param & 15;
  voice.channel->period(voice.period);
}

// Effects 7 and 8 lower or raise the pitch by the parameter's high nibble in semitones, at its low
// nibble in period units per tick, from the next tick on.
void FXPlayer::startStep(FXVoice& voice, bool down) {
  voice.stepSpeed = down ? voice.param & 15 : -(voice.param & 15);
  const int base = version >= SOUNDFX_19 ? voice.last : voice.period;
  voice.stepPeriod = base;
  int i = periodIndex(base);
  if (i < 0) {
    voice.stepWanted = voice.period;
    return;
  }
  const int semitones = voice.param >> 4;
  i += down ? -semitones : semitones;
  // trackplay: a raise from the end marker (a base of -1) stays on the marker.
  voice.stepWanted = PERIODS[static_cast<size_t>(std::clamp(i, 0, END_MARKER))];
}

// SoundFX quirk: every tick that reaches the effect re-arms the slide from its centre, so during its
// own row it never gets past its first move.
void FXPlayer::startSlide(FXVoice& voice) {
  voice.slideSpeed = voice.slidePeriod = voice.period;
  voice.slideParam = voice.param;
  voice.slideDir = 0;
  voice.slideCtr = 0;
}

}  // namespace trackplay
