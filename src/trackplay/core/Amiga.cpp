#include "trackplay/core/Amiga.h"

#include <algorithm>
#include <cmath>

#include "trackplay/core/CorePlayer.h"
#include "trackplay/core/StereoFrame.h"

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
  changes.assign(buffer.size(), Sample{});
  ledSpans.assign(buffer.size(), LedSpan{});
  ledSpanCount = 0;
  level = Sample{};
}

void Amiga::fitChanges() {
  if (changes.size() != buffer.size()) changes.assign(buffer.size(), Sample{});
  if (ledSpans.size() != buffer.size()) ledSpans.assign(buffer.size(), LedSpan{});
}

void Amiga::noteLed(int pos) {
  const bool on = filter.ledOn();
  if (pos == 0) {
    ledSpans[0] = {0, on};
    ledSpanCount = 1;
  } else if (ledSpans[static_cast<size_t>(ledSpanCount - 1)].on != on) {
    ledSpans[static_cast<size_t>(ledSpanCount++)] = {pos, on};
  }
}

void Amiga::finish(int count) {
  integrate(count);
  // trackplay: a song switches the LED filter at a tick, and from there on it is heard so, however
  // the ticks fall into blocks.
  for (int s = 0; s < ledSpanCount; ++s) {
    const LedSpan& span = ledSpans[static_cast<size_t>(s)];
    const int end = s + 1 < ledSpanCount ? ledSpans[static_cast<size_t>(s) + 1].start : count;
    if (end > span.start && !AmigaFilter::bypassed(model, span.on))
      filter.process(model, span.on, buffer.data() + span.start, end - span.start);
  }
}

void Amiga::fast(AudioBlock& block) {
  fitChanges();
  pull(
      block, [this] { player->process(); }, [this](int pos, int count) { mixRun(pos, count); },
      [this](int count) { finish(count); });
}

long long Amiga::skipFast(long long frames) {
  fitChanges();
  return skipFrames(
      frames, [this] { player->process(); }, [this](int count) { advanceRun(count); },
      [this](int pos, int count) { mixRun(pos, count); }, [this](int count) { finish(count); });
}

int Amiga::settleFrames(bool atTarget) const {
  if (filter.bypassed(model)) return 0;
  // Where the song switches the LED filter, the filter's state stands still while it is off, so every
  // tick in which it runs must leave that state as rendering does; otherwise only the target needs it.
  if (!atTarget && filter.forced != AmigaFilter::AUTOMATIC) return 0;
  // The slowest stage keeps less than 1e-20 of its state after 2 ms, at every rate.
  return rate() / 500;
}
void Amiga::retune(double) {
  clockScale = pitchFactor() * OUTPUT_RATE / rate();
  fetchesPerFrame = (OUTPUT_RATE + rate() - 1) / rate();
  delayScale = static_cast<double>(rate()) / OUTPUT_RATE;
  filter.rate(rate());
}

Amiga::Timer Amiga::Timer::of(double value) {
  // A timer beyond the limit does not run out within any run (one below it, at a period shorter than
  // a frame, fetches every frame); the limit keeps the conversions defined whatever the clock.
  constexpr double LIMIT = 2147483647.0;
  value = value >= -LIMIT ? std::min(value, LIMIT) : -LIMIT;
  const double whole = std::floor(value);
  return {static_cast<int64_t>(whole), static_cast<uint64_t>((value - whole) * 18446744073709551616.0)};
}

double Amiga::Timer::value() const {
  return static_cast<double>(whole) + static_cast<double>(part) * 0x1p-64;
}

namespace {
// The byte at loc as a sample value. A replayer may let a loop run past the stored data; such reads
// are silence.
double chipByte(const int* chip, size_t size, size_t loc) { return (loc < size ? chip[loc] : 0) * 0.0078125; }
}  // namespace

// Per frame the DMA counts timer down by one and fetches a byte once it falls below 1; between
// fetches the voice holds its output. The frames up to the next fetch are skipped in one go:
// subtracting whole frames from timer at once gives exactly what subtracting them one by one gives, as
// long as timer stays at or above 0, which it does until the fetch. Runs the DMA to frame count.
template <bool MIX, bool SEVERAL>
void Amiga::fetchRun(Dma& dma, Sample* changes, int count) const {
  // A copy that no other pointer reaches, so that it stays in registers.
  Dma run = dma;
  const int* chip = memory.data();
  const size_t size = memory.size();
  for (;;) {
    // Frames up to and including the next fetch.
    const int64_t untilFetch = run.timer.whole >= 1 ? run.timer.whole : 1;
    if (untilFetch > count - run.i) {
      run.timer.whole -= count - run.i;
      break;
    }
    run.timer.whole -= untilFetch;
    run.i += static_cast<int>(untilFetch) - 1;
    // Below OUTPUT_RATE a frame may take several bytes: those the mixer at OUTPUT_RATE would fetch
    // in the same time. The last one is heard.
    int fetches = 0;
    do {
      if (run.audible) {
        const double s = chipByte(chip, size, static_cast<size_t>(static_cast<unsigned>(run.audloc)));
        const double l = s * run.lgain;
        const double r = s * run.rgain;
        if constexpr (MIX) {
          changes[run.i].l += l - run.heldL;
          changes[run.i].r += r - run.heldR;
        }
        run.heldL = l;
        run.heldR = r;
      }
      ++run.audloc;
      run.timer.add(run.step);
      if (run.audloc >= run.audcnt) {
        run.audloc = run.voice->pointer;
        run.audcnt = run.voice->pointer + run.voice->length;
      }
    } while (SEVERAL && ++fetches < fetchesPerFrame && run.timer.whole < 1);
    if (++run.i >= count) break;
  }
  dma = run;
}

void Amiga::mixRun(int pos, int count) {
  noteLed(pos);
  Sample* at = changes.data() + pos;
  for (AmigaChannel* voice = &channels[0]; voice; voice = voice->next) {
    Dma run;
    if (!begin(*voice, at, count, run)) continue;
    if (fetchesPerFrame > 1) {
      fetchRun<true, true>(run, at, count);
    } else {
      fetchRun<true, false>(run, at, count);
    }
    end(run);
  }
}

void Amiga::advanceRun(int count) {
  for (AmigaChannel* voice = &channels[0]; voice; voice = voice->next) {
    Dma run;
    if (!begin(*voice, nullptr, count, run)) continue;
    advanceFetches(run, count);
    end(run);
  }
  level = heldLevels();
}

namespace {
// A DMA timer as one fixed-point number: 64 whole bits over 64 fraction bits.
using Fixed = __int128;
constexpr Fixed FIXED_ONE = Fixed{1} << 64;
}  // namespace

// What fetchRun does without mixing, and without walking through the fetches where it need not: with a
// step of a frame or more every fetch spends the frames its timer holds, so k fetches spend
// floor(timer + (k - 1) step) frames in all and leave timer + k step less those frames.
void Amiga::advanceFetches(Dma& run, int count) const {
  if (fetchesPerFrame > 1) {
    fetchRun<false, true>(run, nullptr, count);
    return;
  }
  if (run.step.whole < 1) {
    fetchRun<false, false>(run, nullptr, count);
    return;
  }
  // A timer run out (a period raised after one shorter than a frame) fetches every frame until it
  // has caught up.
  while (run.timer.whole < 1 && run.i < count) {
    run.timer.whole -= 1;
    fetchBytes(run, 1);
    ++run.i;
  }
  if (run.i >= count) return;
  const Fixed timer = Fixed{run.timer.whole} * FIXED_ONE + run.timer.part;
  const Fixed step = Fixed{run.step.whole} * FIXED_ONE + run.step.part;
  const Fixed frames = Fixed{count - run.i} * FIXED_ONE;
  // The k-th fetch falls within the frames while timer + (k - 1) step < frames + 1.
  const Fixed room = frames + FIXED_ONE - timer;
  const Fixed fetches = room > 0 ? (room - 1) / step + 1 : 0;
  const Fixed left = timer + fetches * step - frames;
  run.timer = {static_cast<int64_t>(left >> 64), static_cast<uint64_t>(left)};
  if (fetches > 0) fetchBytes(run, static_cast<long long>(fetches));
  run.i = count;
}

// Moves the DMA on by fetches bytes, block after block, and holds the last one as fetchRun would.
void Amiga::fetchBytes(Dma& run, long long fetches) const {
  const AmigaChannel& voice = *run.voice;
  // The first fetch always takes a byte, even from a block already at its end.
  const long long first = std::max<long long>(int64_t{run.audcnt} - run.audloc, 1);
  long long last;
  if (fetches < first) {
    last = run.audloc + fetches - 1;
    run.audloc = static_cast<int>(run.audloc + fetches);
  } else {
    // The rest come from the loop block, over and over; a block of no bytes repeats its first one.
    const long long again = fetches - first;
    const long long block = std::max(voice.length, 1);
    last = again == 0 ? run.audloc + first - 1 : voice.pointer + (again - 1) % block;
    run.audloc = static_cast<int>(voice.pointer + again % block);
    run.audcnt = voice.pointer + voice.length;
  }
  if (!run.audible) return;
  const double s =
      chipByte(memory.data(), memory.size(), static_cast<size_t>(static_cast<unsigned long long>(last)));
  run.heldL = s * run.lgain;
  run.heldR = s * run.rgain;
}

void Amiga::integrate(int count) {
  Sample* frames = buffer.data();
  Sample* steps = changes.data();
  StereoFrame sum = StereoFrame::load(level);
  for (int i = 0; i < count; ++i) {
    sum = sum + StereoFrame::load(steps[i]);
    steps[i] = Sample{};
    (StereoFrame::load(frames[i]) + sum).store(frames[i]);
  }
  // The running sum is taken afresh from the voices, so that rounding never accumulates across blocks.
  level = heldLevels();
}

Sample Amiga::heldLevels() const {
  Sample sum;
  for (const AmigaChannel& voice : channels) {
    sum.l += voice.heldL;
    sum.r += voice.heldR;
  }
  return sum;
}

bool Amiga::begin(AmigaChannel& voice, Sample* changes, int count, Dma& run) {
  if (voice.audena && voice.mute) voice.resetData();
  // What a replayer or a mute did to the held output since the last run counts from the run's start.
  if (voice.ldata != voice.heldL || voice.rdata != voice.heldR) {
    if (changes) {
      changes[0].l += voice.ldata - voice.heldL;
      changes[0].r += voice.rdata - voice.heldR;
    }
    voice.heldL = voice.ldata;
    voice.heldR = voice.rdata;
  }
  if (!voice.audena) return false;
  const int i = voice.delay > 0 || voice.wait > 0 ? delayFrames(voice, count) : 0;
  const double v = voice.audvol * master;
  run = Dma{&voice,
            i,
            voice.audloc,
            voice.audcnt,
            Timer::of(voice.timer),
            Timer::of(voice.audper / (clock * clockScale)),
            voice.heldL,
            voice.heldR,
            voice.mute ? 0.0 : v * (1.0 - voice.level),
            voice.mute ? 0.0 : v * (1.0 + voice.level),
            !voice.mute};
  return i < count;
}

int Amiga::delayFrames(AmigaChannel& voice, int count) const {
  if (voice.delay > 0) {
    voice.wait += static_cast<int>(std::ceil(std::min(voice.delay * delayScale, 1e9)));
    voice.delay = 0;
  }
  const int passed = std::min(voice.wait, count);
  voice.wait -= passed;
  return passed;
}

void Amiga::end(const Dma& run) {
  AmigaChannel& voice = *run.voice;
  voice.audloc = run.audloc;
  voice.audcnt = run.audcnt;
  voice.timer = run.timer.value();
  voice.heldL = run.heldL;
  voice.heldR = run.heldR;
  if (run.audible) {
    voice.ldata = run.heldL;
    voice.rdata = run.heldR;
  }
}

}  // namespace trackplay
