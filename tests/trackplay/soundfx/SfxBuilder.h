#pragma once

// Writes small SoundFX modules in code ("SONG" with 15 samples or "SO31" with 31), so that each test
// shows the cells that matter to it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TextField.h"
#include "trackplay/core/ByteStream.h"

namespace trackplay::testing {

struct SfxSample {
  int size = 0;  // data bytes; 0: absent
  int words = 0;
  int volume = 64;
  int loopStart = 0;  // bytes
  int loopWords = 1;
  std::string name = "sample";
};

class SfxBuilder {
 public:
  explicit SfxBuilder(bool extended = false, int patterns = 1)
      : count(extended ? 31 : 15),
        samples(static_cast<size_t>(count)),
        cells(static_cast<size_t>(patterns) * 256) {}

  SfxBuilder& tempo(int word) {
    tempoWord = word;
    return *this;
  }
  SfxBuilder& sample(int number, SfxSample s) {
    samples[static_cast<size_t>(number - 1)] = std::move(s);
    return *this;
  }
  SfxBuilder& length(int positions) {
    songLength = positions;
    return *this;
  }
  SfxBuilder& position(int index, int pattern) {
    order[static_cast<size_t>(index)] = pattern;
    return *this;
  }
  // One cell: the 16-bit note word (periods or the codes -2 to -5), sample number, effect, parameter.
  SfxBuilder& cell(int pattern, int row, int voice, int note, int sample, int effect = 0, int param = 0) {
    const uint32_t c = (uint32_t(note & 0xFFFF) << 16) | (uint32_t(sample & 15) << 12) |
                       (uint32_t(effect & 15) << 8) | uint32_t(param & 0xFF);
    cells[static_cast<size_t>(pattern * 256 + row * 4 + voice)] = c;
    return *this;
  }

  ByteStream build() const {
    ByteStream out;
    out.endian = Endian::Big;
    for (const SfxSample& s : samples) out.writeInt(static_cast<uint32_t>(s.size));
    out.writeString(count == 15 ? "SONG" : "SO31");
    out.writeShort(tempoWord);
    pad(out, 14);
    for (const SfxSample& s : samples) {
      writeText(out, s.name, 22);
      out.writeShort(s.words);
      out.writeShort(s.volume);
      out.writeShort(s.loopStart);
      out.writeShort(s.loopWords);
    }
    out.writeByte(songLength);
    out.writeByte(0);
    for (int p : order) out.writeByte(p);
    if (count == 31) pad(out, 4);
    for (uint32_t c : cells) out.writeInt(c);
    for (const SfxSample& s : samples)
      for (int i = 0; i < s.size; ++i) out.writeByte((i * 7) % 100 + 10);
    // The loader wants at least 1686 ("SONG") or 2350 ("SO31") bytes.
    while (out.length() < (count == 15 ? 1686 : 2350)) out.writeByte(0);
    out.position(0);
    return out;
  }

 private:
  static void pad(ByteStream& out, int n) {
    for (int i = 0; i < n; ++i) out.writeByte(0);
  }

  int count;
  std::vector<SfxSample> samples;
  std::array<int, 128> order{};
  std::vector<uint32_t> cells;
  int songLength = 1;
  int tempoWord = 122 * 120;
};

}  // namespace trackplay::testing
