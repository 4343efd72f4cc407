#include "trackplay/core/SBSample.h"

#include <algorithm>
#include <cstdint>

namespace trackplay {

namespace {

// Each stored value is the difference to the previous point; the running sum wraps into the value range
// of the stored width, as the tracker's own integer arithmetic did.
void decodeDeltas(ByteStream& stream, std::vector<int16_t>& data, int count, bool wide) {
  const int top = wide ? 32767 : 127;
  const int span = wide ? 65536 : 256;
  int acc = 0;
  for (int i = 0; i < count; ++i) {
    acc += wide ? stream.readShort() : stream.readByte();
    if (acc > top) {
      acc -= span;
    } else if (acc < -top - 1) {
      acc += span;
    }
    data[static_cast<size_t>(i)] = static_cast<int16_t>(acc);
  }
}

}  // namespace

void SBSample::store(ByteStream& stream) {
  if (loopLen <= 0 || loopStart < 0) {
    loopMode = LOOP_OFF;
    loopLen = 0;
    loopStart = 0;
  }
  if (length < 0) length = 0;
  const bool wide = bits == 16;
  unit = wide ? UNIT_16 : UNIT_8;

  // Points after a loop's end are never played, so they are not kept.
  const int64_t wanted = looped() ? int64_t{loopStart} + loopLen : length;
  const int64_t held = stream.bytesAvailable() / (wide ? 2 : 1);
  const int count = static_cast<int>(std::min(wanted, held));

  // A header may claim far more points than the file holds. Rather than hold the last point up to the
  // claimed length (which would let a few bytes of file allocate gigabytes), the sample ends where its
  // data end, and a loop is cut to fit.
  length = count;
  if (loopStart + int64_t{loopLen} > count) {
    loopLen = std::max(count - loopStart, 0);
    if (loopLen == 0) {
      loopMode = LOOP_OFF;
      loopStart = 0;
    }
  }

  data.clear();
  if (count == 0) return;
  data.assign(static_cast<size_t>(count) + 1, 0);
  decodeDeltas(stream, data, count, wide);

  // The guard point lets the interpolation read one point past the end without a bound test: silence
  // after an unlooped sample, the loop's first point after a forward loop, a repeat of the last point
  // where a ping-pong loop turns.
  int16_t& guard = data[static_cast<size_t>(count)];
  if (pingPong()) {
    guard = data[static_cast<size_t>(count) - 1];
  } else if (looped()) {
    guard = data[static_cast<size_t>(loopStart)];
  }
}

}  // namespace trackplay
