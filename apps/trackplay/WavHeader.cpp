/*
 * Builds the bytes that go before the samples of a WAV file, working out the chunk sizes first
 * because each is written ahead of its content, then appending the fields in file order, low byte
 * first on any host.
 */
#include "WavHeader.h"

#include <string>

namespace trackplay::cli {

namespace {

class LittleEndian {
 public:
  void text(const char* t) { bytes.insert(bytes.end(), t, t + std::char_traits<char>::length(t)); }
  void u16(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  std::vector<uint8_t> bytes;
};

constexpr uint32_t PCM = 1;
constexpr uint32_t IEEE_FLOAT = 3;

}  // namespace

std::vector<uint8_t> wavHeader(uint32_t frames, int rate, bool floats) {
  const uint32_t frameBytes = static_cast<uint32_t>(wavFrameBytes(floats));
  const uint32_t data = frames * frameBytes;
  // Formats other than PCM carry the size of a format extension (none here) and a fact chunk.
  const uint32_t formatBytes = floats ? 18 : 16;
  const uint32_t factBytes = floats ? 12 : 0;
  LittleEndian out;
  out.text("RIFF");
  // The RIFF size leaves out its own tag and size field, 8 bytes: 36 + data for PCM, 50 + data for
  // floats. The sum must fit in 32 bits.
  out.u32(4 + 8 + formatBytes + factBytes + 8 + data);
  out.text("WAVE");
  out.text("fmt ");
  out.u32(formatBytes);
  out.u16(floats ? IEEE_FLOAT : PCM);
  out.u16(2);
  out.u32(static_cast<uint32_t>(rate));
  out.u32(static_cast<uint32_t>(rate) * frameBytes);
  out.u16(frameBytes);
  // Bits per sample: frameBytes * 8 over 2 channels, so 4 gives 16 and 8 gives 32.
  out.u16(frameBytes * 4);
  if (floats) {
    out.u16(0);
    out.text("fact");
    out.u32(4);
    out.u32(frames);
  }
  out.text("data");
  out.u32(data);
  return out.bytes;
}

}  // namespace trackplay::cli
