/*
 * Loads a module, works out from its contents which tracker's rules it needs, and plays it on four
 * voices. Sample lengths, effects, names and the restart byte decide the version; a module that
 * fails the checks ends with version 0 and no patterns. On a row's first tick readVoice copies the
 * cell's effect and parameter into the voice, and tickEffect works from that copy on the other
 * ticks. version, vibratoDepth and restart carry the chosen rules into playback and have to change
 * together.
 */
#include "trackplay/trackers/MKPlayer.h"

#include "trackplay/trackers/ModLayout.h"

namespace trackplay {

MKPlayer::MKPlayer(std::shared_ptr<Amiga> mixer) : ModPlayer(std::move(mixer)) {
  // Chains the voices 0 to 3 for playTick, which stops at the last one's null next.
  for (size_t i = 0; i + 1 < voices.size(); ++i) voices[i].next = &voices[i + 1];
}

void MKPlayer::force(int value) {
  if (patterns.empty()) return;  // nothing loaded: no variant to play
  version = std::clamp(value, SOUNDTRACKER_23, NOISETRACKER_20);
  vibratoDepth = version == NOISETRACKER_20 ? 6 : 7;
  // Taken from restartSave, so leaving 1.0 again brings the file's own restart position back.
  restart = version == NOISETRACKER_10 ? 0 : restartSave;
}

void MKPlayer::loader(ByteStream& stream) {
  patterns.clear();
  for (auto& slot : samples) slot.reset();
  const auto layout = ModLayout::read(stream, {"M.K.", "FLT4"});
  if (!layout) return;
  const bool protrackerTag = layout->tag == "M.K.";
  title = layout->title;
  version = SOUNDTRACKER_23;

  int total = 0;
  for (size_t s = 1; s < samples.size(); ++s) {
    const ModHeader& header = layout->headers[s - 1];
    if (!header.length) continue;
    // trackplay: NoiseTracker has no finetune; an "M.K." file that sets one was written by ProTracker.
    if (protrackerTag && (header.finetune & 0x0F)) {
      version = 0;
      return;
    }
    AmigaSample sample;
    // Samples lie back to back: lengths 1000 and 600 get pointers 0 and 1000, and total ends at
    // 1600, the number of bytes to store.
    header.copyTo(sample, total);
    total += sample.length;
    if (sample.length > 32768) version = SOUNDTRACKER_24;
    samples[s] = sample;
  }

  length = layout->length;
  // A second byte at or past the song length, such as 127 in a song of 20 positions, gives restart
  // 0.
  restart = restartSave = layout->second < length ? layout->second : 0;
  setOrder(layout->order);

  if (!readCells(stream, layout->patternCount() * ModLayout::CELLS_PER_PATTERN, protrackerTag)) {
    patterns.clear();
    version = 0;
    return;
  }
  // Has to follow readCells, which leaves the stream at the sample data, and precede placeSamples,
  // which takes the silent area's start from the memory's size.
  amiga->store(stream, total);
  placeSamples();
  // A restart other than 0 rules out 1.0, which goes on at 0. Tested after placeSamples, since a
  // sample name may have chosen 2.0 there.
  if (version < NOISETRACKER_20 && restart) version = NOISETRACKER_11;
  vibratoDepth = version == NOISETRACKER_20 ? 6 : 7;
}

// False for a module that uses commands NoiseTracker lacks.
bool MKPlayer::readCells(ByteStream& stream, int cells, bool protrackerTag) {
  requireCells(stream, cells);
  patterns.resize(static_cast<size_t>(cells));
  for (AmigaRow& row : patterns) {
    row = decodeCell(stream.readUnsignedInt());
    // A cell can name samples up to 255. An absent one becomes 0, so the voice keeps its current
    // sample and readVoice never looks into an empty slot.
    if (row.sample > 31 || !samples[static_cast<size_t>(row.sample)]) row.sample = 0;
    switch (row.effect) {
      case FX_TONE_PORTAMENTO:
      case FX_VIBRATO:
        version = NOISETRACKER_10;
        break;
      case FX_TONE_PORTAMENTO_VOLUME_SLIDE:
      case FX_VIBRATO_VOLUME_SLIDE:
        version = NOISETRACKER_20;
        break;
      case FX_TREMOLO:
      case FX_PANNING:
      case FX_SAMPLE_OFFSET:
        return false;
      case FX_EXTENDED:
        // trackplay: NoiseTracker's 14 is the filter alone; the extended commands are ProTracker's.
        if (protrackerTag && row.param >> 4) return false;
        break;
      case FX_SET_SPEED:
        // trackplay: a tempo above 31 is ProTracker's; NoiseTracker would crawl at speed 31.
        if (protrackerTag && row.param > 31) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

void MKPlayer::placeSamples() {
  for (auto& slot : samples) {
    if (!slot) continue;
    AmigaSample& sample = *slot;
    if (sample.name.find("2.0") != std::string::npos) version = NOISETRACKER_20;
    if (!sample.loop && sample.repeat > 4) {
      // trackplay: a loop from the sample's start repeats from there, after the whole sample has played,
      // as the tracker's own replay code does; only loops of 4 bytes or less (silenced below) are none.
      sample.loopPtr = sample.pointer;
    } else {
      // A loop at 1000 with repeat 500 sets the length to 1500, whatever it was.
      placeLoop(sample, sample.loop != 0);
    }
    muteStart(sample.pointer, 4);
  }
  // resetVoices hands this slot to the voices, so a note before any sample number plays silence.
  samples[0] = silentSample<AmigaSample>();
}

void MKPlayer::initialize() {
  AmigaPlayer::initialize();
  speed = 6;
  rewind();
  // Needs a completed load, as slot 0 is empty until then.
  resetVoices(voices, &*samples[0]);
}

// At speed 6 a row takes one readVoice and five tickEffect calls for each voice.
void MKPlayer::process() {
  playTick(*this, &voices[0], patterns, &MKPlayer::readVoice, &MKPlayer::tickEffect);
}

void MKPlayer::readVoice(MKVoice& voice, const AmigaRow& row) {
  AmigaChannel& chan = *voice.channel;
  voice.enabled = 0;
  voice.effect = row.effect;
  voice.param = row.param;
  if (row.sample) {
    voice.sample = &*samples[static_cast<size_t>(row.sample)];
    // A sample number without a note still resets the volume, and the end of this method switches
    // the loop that plays next.
    voice.volume = voice.sample->volume;
    chan.volume(voice.volume);
  }
  if (row.note) {
    if (voice.effect == FX_TONE_PORTAMENTO || voice.effect == FX_TONE_PORTAMENTO_VOLUME_SLIDE) {
      // The note is only a target here: enabled stays 0, so the sound that is playing does not
      // start again.
      aimAt(voice, row.note);
    } else {
      voice.enabled = 1;
      voice.vibratoPos = 0;
      chan.enabled(0);
      chan.pointer = voice.sample->pointer;
      chan.length = voice.sample->length;
      voice.period = row.note;
      chan.period(voice.period);
    }
  }
  // Comes after the sample's volume is set, so that a volume command on the same row wins.
  rowCommand(voice);
  // Enabling starts the sample from its beginning; the loop written afterwards is taken up when
  // that has played out, as on the Amiga's sound hardware. Written earlier, it would replace the
  // start.
  if (voice.enabled) chan.enabled(1);
  chan.pointer = voice.sample->loopPtr;
  chan.length = voice.sample->repeat;
}

void MKPlayer::rowCommand(MKVoice& voice) {
  switch (voice.effect) {
    case FX_POSITION_JUMP:
      // NoiseTracker quirk: the jump commands toggle the flag, so two of them on one row cancel.
      jumpBefore(voice.param);
      jumpFlag ^= 1;
      break;
    case FX_SET_VOLUME:
      setVolume(voice);
      break;
    case FX_PATTERN_BREAK:
      jumpFlag ^= 1;
      break;
    case FX_EXTENDED:
      // Parameter 0 switches the filter on, 1 switches it off.
      amiga->filter.active = voice.param ^ 1;
      break;
    case FX_SET_SPEED:
      // At least 1, because playTick counts tick up until it equals speed and would miss 0.
      speed = std::clamp(voice.param, 1, 31);
      break;
    default:
      break;
  }
}

void MKPlayer::setVolume(MKVoice& voice) {
  voice.channel->volume(voice.param);
  // NoiseTracker quirk: before 2.0 the slides start again from the sample's volume, not the command's.
  if (version == NOISETRACKER_20) voice.volume = voice.param;
}

void MKPlayer::tickEffect(MKVoice& voice) {
  switch (voice.effect) {
    case FX_ARPEGGIO:
      arpeggio(voice);
      break;
    case FX_PORTAMENTO_UP:
      portamento(voice, portamentoUp(voice.period, voice.param));
      break;
    case FX_PORTAMENTO_DOWN:
      portamento(voice, portamentoDown(voice.period, voice.param));
      break;
    case FX_TONE_PORTAMENTO:
      // Parameter 0 slides on at the speed of an earlier row.
      if (voice.param) {
        voice.portaSpeed = voice.param;
        voice.param = 0;
      }
      tonePortamento(voice);
      break;
    case FX_VIBRATO:
      if (voice.param) voice.vibratoSpeed = voice.param;
      vibrato(voice);
      break;
    // The parameter belongs to the volume slide here, so the portamento keeps its earlier speed.
    case FX_TONE_PORTAMENTO_VOLUME_SLIDE:
      tonePortamento(voice);
      volumeSlide(voice);
      break;
    case FX_VIBRATO_VOLUME_SLIDE:
      vibrato(voice);
      volumeSlide(voice);
      break;
    case FX_VOLUME_SLIDE:
      volumeSlide(voice);
      break;
    default:
      break;
  }
}

// Period 428 with parameter 0x47 plays 428, then 339 (4 semitones up), then 285 (7 up), and starts
// over. voice.period does not change.
void MKPlayer::arpeggio(MKVoice& voice) {
  const int x = tick % 3;
  if (x == 0 || voice.param == 0) {
    voice.channel->period(voice.period);
    return;
  }
  const int n = x == 1 ? voice.param >> 4 : voice.param & 15;
  // Searching 37 - n entries keeps i + n within the plain row, its closing 0 included; for a note
  // too high the channel's period stays as it was.
  const int i = noteIndex(voice.period & 4095, ROW - n);
  if (i < ROW - n) voice.channel->period(PERIODS[static_cast<size_t>(i + n)]);
}

// Stores the new period in the voice, so it lasts beyond the row, unlike an arpeggio's or a
// vibrato's offset.
void MKPlayer::portamento(MKVoice& voice, int period) {
  voice.period = period;
  voice.channel->period(period);
}

void MKPlayer::tonePortamento(MKVoice& voice) {
  approachTarget(voice);
  voice.channel->period(voice.period);
}

// vibratoSpeed 0x48 means depth 8 and a step of 16, a full swing in 16 ticks. A vibratoDepth of 6
// instead of 7 doubles the swing, since it is a right shift.
void MKPlayer::vibrato(MKVoice& voice) {
  voice.channel->period(voice.period +
                        waveOffset(voice.vibratoPos, 0, voice.vibratoSpeed & 15, vibratoDepth));
  voice.vibratoPos = waveStep(voice.vibratoPos, voice.vibratoSpeed);
}

void MKPlayer::volumeSlide(MKVoice& voice) {
  // Slides from the voice's volume, which before 2.0 can differ from what the channel plays.
  voice.volume = slideVolume(voice.volume, voice.param);
  voice.channel->volume(voice.volume);
}

}  // namespace trackplay
