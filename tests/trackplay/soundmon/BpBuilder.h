/*
 * Tests set plain fields on a module, and bytes() then writes them big-endian in file order:
 * header, instruments, positions, patterns, tables, sample data. The version picks the tag,
 * whether tables are written, and where a synthetic instrument keeps its settings. Instruments and
 * patterns are counted from 1, but rows, positions and voices from 0. The accessors neither check
 * nor grow anything, so vectors must be resized before new entries are used, and references taken
 * earlier do not survive that.
 */
#pragma once

// Writes small BP SoundMon modules in code: instruments laid out as each version stores them,
// positions of four steps, 16-row patterns, waveform tables and sample data.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TextField.h"
#include "trackplay/core/ByteStream.h"

namespace trackplay::test {

using trackplay::testing::writeText;

// The synth flag decides which half is written; settings of the other kind are ignored, apart from
// volume, which both share.
struct BpInstrument {
  bool synth = false;
  // Sampled: length, loop start (bytes) and loop length in words; data of 2 x words bytes.
  int words = 0, loopStart = 0, loopWords = 1, volume = 64;
  std::vector<int8_t> data;
  // Synthetic: table numbers and settings.
  int table = 0, waveWords = 16;
  int adsrControl = 0, adsrTable = 0, adsrLen = 0, adsrSpeed = 0;
  int lfoControl = 0, lfoTable = 0, lfoDepth = 0, lfoLen = 0, lfoDelay = 0, lfoSpeed = 0;
  int egControl = 0, egTable = 0, egLen = 0, egDelay = 0, egSpeed = 0;
  int fxControl = 0, fxSpeed = 0, fxDelay = 0;
  int modControl = 0, modTable = 0, modLen = 0, modDelay = 0, modSpeed = 0;
};

struct BpCell {
  int note = 0, sample = 0, effect = 0, param = 0;
};

struct BpStep {
  int pattern = 0, soundTranspose = 0, transpose = 0;  // pattern 0: nothing to play
};

struct BpModule {
  std::string title = "test";
  int version = 3;
  std::array<BpInstrument, 15> instruments{};  // instruments 1 to 15
  // Voice 0 plays pattern 1 at the first position; the others rest.
  std::vector<std::array<BpStep, 4>> positions{std::array<BpStep, 4>{BpStep{.pattern = 1}}};
  std::vector<std::array<BpCell, 16>> patterns{std::array<BpCell, 16>{}};  // pattern 1 first
  std::vector<std::array<int8_t, 64>> tables;

  BpInstrument& instrument(int number) { return instruments[static_cast<size_t>(number - 1)]; }
  BpCell& cell(int pattern, int row) {
    return patterns[static_cast<size_t>(pattern - 1)][static_cast<size_t>(row)];
  }
  BpStep& step(int position, int voice) {
    return positions[static_cast<size_t>(position)][static_cast<size_t>(voice)];
  }

  std::vector<uint8_t> bytes() const {
    ByteStream out;
    out.endian = Endian::Big;
    writeText(out, title, 26);
    if (version == 1) {
      out.writeString("BPSM");
    } else {
      // The three-letter tag and the table count fill the same four bytes as the V1 tag, so the
      // position count follows at the same offset in every version.
      out.writeString(version == 2 ? "V.2" : "V.3");
      out.writeByte(static_cast<int>(tables.size()));
    }
    out.writeShort(static_cast<int>(positions.size()));
    for (const BpInstrument& i : instruments) writeInstrument(out, i);
    for (const auto& position : positions)
      for (const BpStep& s : position) {
        out.writeShort(s.pattern);
        out.writeByte(s.soundTranspose);
        out.writeByte(s.transpose);
      }
    // The number of patterns is not stored anywhere, only that of the positions.
    for (const auto& pattern : patterns)
      for (const BpCell& c : pattern) {
        out.writeByte(c.note);
        // Both share one byte, the instrument in the high half: instrument 1 with effect 10 gives
        // 0x1A. Instrument numbers above 15 do not fit.
        out.writeByte(c.sample << 4 | (c.effect & 15));
        out.writeByte(c.param);
      }
    // V1 has no table count in its header, so tables set on such a module are left out.
    if (version > 1)
      for (const auto& t : tables) out.writeBytes(reinterpret_cast<const uint8_t*>(t.data()), 64);
    // The data lie one after another in instrument order with no gaps. Missing bytes are filled
    // with their index plus 1, and data beyond words * 2 are cut.
    for (const BpInstrument& i : instruments)
      if (!i.synth)
        for (int b = 0; b < i.words * 2; ++b)
          out.writeByte(b < static_cast<int>(i.data.size()) ? i.data[static_cast<size_t>(b)] : b + 1);
    return out.data;
  }

  ByteStream stream() const { return ByteStream(bytes()); }

 private:
  void writeInstrument(ByteStream& out, const BpInstrument& i) const {
    // A name of 24 bytes and four words make 32 bytes, the same size as the synthetic record
    // below.
    if (!i.synth) {
      writeText(out, "sample", 24);
      out.writeShort(i.words);
      out.writeShort(i.loopStart);
      out.writeShort(i.loopWords);
      out.writeShort(i.volume);
      return;
    }
    std::array<int, 32> b{};
    // Splits a value into high and low byte, so 300 is stored as 1 and 44.
    auto word = [&b](int at, int v) {
      b[static_cast<size_t>(at)] = v >> 8 & 0xFF;
      b[static_cast<size_t>(at) + 1] = v & 0xFF;
    };
    // 255 marks a synthetic instrument, in the byte where a sampled one has the first letter of
    // its name.
    b[0] = 255;
    b[1] = i.table;
    word(2, i.waveWords);
    b[4] = i.adsrControl;
    b[5] = i.adsrTable;
    word(6, i.adsrLen);
    b[8] = i.adsrSpeed;
    b[9] = i.lfoControl;
    b[10] = i.lfoTable;
    b[11] = i.lfoDepth;
    word(12, i.lfoLen);
    if (version == 3) {
      b[14] = i.lfoDelay;
      b[15] = i.lfoSpeed;
      b[16] = i.egControl;
      b[17] = i.egTable;
      word(18, i.egLen);
      b[20] = i.egDelay;
      b[21] = i.egSpeed;
      b[22] = i.fxControl;
      b[23] = i.fxSpeed;
      b[24] = i.fxDelay;
      b[25] = i.modControl;
      b[26] = i.modTable;
      // MOD stores its speed before its delay, the reverse of LFO, EG and FX.
      b[27] = i.modSpeed;
      b[28] = i.modDelay;
      b[29] = i.volume;
      word(30, i.modLen);
    } else {
      // From here the older layout runs one byte or more behind V3, and the skipped bytes stay 0.
      // It has no place for FX or MOD.
      b[15] = i.lfoDelay;
      b[16] = i.lfoSpeed;
      b[17] = i.egControl;
      b[18] = i.egTable;
      word(20, i.egLen);
      b[23] = i.egDelay;
      b[24] = i.egSpeed;
      b[25] = i.volume;
    }
    for (int v : b) out.writeByte(v);
  }
};

}  // namespace trackplay::test
