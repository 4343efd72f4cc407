#include "trackplay/core/Amiga.h"

#include <algorithm>

#include "trackplay/core/CorePlayer.h"

namespace trackplay {

Amiga::Amiga() {
  for (size_t i = 0; i + 1 < channels.size(); ++i) channels[i].next = &channels[i + 1];
}

void Amiga::volume(int value) {
  if (value > 0) {
    if (value > 64) value = 64;
    master = value / 64.0 * DEFAULT_MASTER;
  } else {
    master = 0.0;
  }
}

int Amiga::store(ByteStream& stream, int length, int position) {
  const int saved = stream.position();
  const int start = static_cast<int>(memory.size());
  if (position >= 0) stream.position(position);
  if (length < 0) length = 0;
  const long long end = static_cast<long long>(stream.position()) + length;
  long long missing = 0;
  if (end >= stream.length()) {
    missing = end - stream.length();
    length = stream.bytesAvailable();
  }
  memory.reserve(memory.size() + static_cast<size_t>(length));
  const uint8_t* bytes = stream.data.data() + stream.position();
  for (int i = 0; i < length; ++i) memory.push_back(static_cast<int8_t>(bytes[i]));
  stream.position(stream.position() + length);
  // The padding is what a truncated file lacks; it can be no larger than the header asked for, and
  // headers ask for at most a few hundred KB per sample.
  memory.resize(memory.size() + static_cast<size_t>(missing), 0);
  if (position >= 0) stream.position(saved);
  return start;
}

void Amiga::reset() {
  memory.clear();
  memory.shrink_to_fit();
  memoryFixed = false;
}

void Amiga::initialize() {
  CoreMixer::initialize();
  wave.clear();
  filter.initialize();
  if (!memoryFixed) {
    loopPtr = static_cast<int>(memory.size());
    memory.resize(memory.size() + static_cast<size_t>(loopLen), 0);
    memoryFixed = true;
  }
  for (AmigaChannel& voice : channels) voice.initialize();
}

void Amiga::fast(AudioBlock& block) {
  pull(
      block, [this] { player->process(); }, [this](int pos, int count) { mixRun(pos, count); },
      [this](int count) { filter.process(model, buffer.data(), count); });
}

void Amiga::mixRun(int pos, int count) {
  Sample* frames = buffer.data() + pos;
  for (AmigaChannel* voice = &channels[0]; voice; voice = voice->next) mixVoice(*voice, frames, count);
}

namespace {
void addHeld(Sample* frames, int count, double l, double r) {
  for (int i = 0; i < count; ++i) {
    frames[i].l += l;
    frames[i].r += r;
  }
}
}  // namespace

// Per frame the DMA counts timer down by one and fetches a byte once it falls below 1; between
// fetches the voice holds its output. Runs between fetches are added in one go: subtracting whole
// frames from timer at once gives exactly what subtracting them one by one gives, as long as timer
// stays at or above 0, which it does until the fetch.
void Amiga::mixVoice(AmigaChannel& voice, Sample* frames, int count) {
  if (!voice.audena) {
    if (voice.ldata != 0.0 || voice.rdata != 0.0) addHeld(frames, count, voice.ldata, voice.rdata);
    return;
  }
  if (voice.mute) voice.resetData();
  const double step = voice.audper / clock;
  const double v = voice.audvol * master;
  const double lgain = v * (1.0 - voice.level);
  const double rgain = v * (1.0 + voice.level);
  const int size = static_cast<int>(memory.size());
  const int* mem = memory.data();
  int i = 0;
  while (i < count) {
    if (voice.delay > 0) {
      const int held = std::min(voice.delay, count - i);
      addHeld(frames + i, held, voice.ldata, voice.rdata);
      voice.delay -= held;
      i += held;
      continue;
    }
    // Frames up to and including the next fetch.
    const int untilFetch = voice.timer >= 1.0 ? static_cast<int>(voice.timer) : 1;
    if (untilFetch > count - i) {
      addHeld(frames + i, count - i, voice.ldata, voice.rdata);
      voice.timer -= count - i;
      return;
    }
    addHeld(frames + i, untilFetch - 1, voice.ldata, voice.rdata);
    voice.timer -= untilFetch;
    i += untilFetch - 1;
    if (!voice.mute) {
      // A replayer may let a loop run past the stored data; such reads are silence.
      const int loc = voice.audloc;
      const double s = (loc >= 0 && loc < size ? mem[loc] : 0) * 0.0078125;
      voice.ldata = s * lgain;
      voice.rdata = s * rgain;
    }
    ++voice.audloc;
    voice.timer += step;
    if (voice.audloc >= voice.audcnt) {
      voice.audloc = voice.pointer;
      voice.audcnt = voice.pointer + voice.length;
    }
    frames[i].l += voice.ldata;
    frames[i].r += voice.rdata;
    ++i;
  }
}

}  // namespace trackplay
