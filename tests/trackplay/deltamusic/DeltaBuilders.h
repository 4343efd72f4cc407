/*
 * Turns plain structs of rows, steps and instruments into the big-endian bytes of a module. A test
 * fills a D1Module or D2Module and calls build(), which writes the sections in file order, takes
 * their sizes from the containers and returns the stream rewound to 0, ready for load(). Both
 * formats share DmStep and DmRow but write a row's bytes in a different order. build() changes
 * nothing in the module, so one module can be built several times.
 */
#pragma once

// Writes small Delta Music 1 and 2 modules in code, so that each test shows the rows and instruments
// that matter to it.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "trackplay/core/ByteStream.h"

namespace trackplay::testing {

// Takes two bytes in the file, hence the size() * 2 in the list sizes. The transpose may be
// negative and is masked to one byte: -5 is written as 0xFB.
struct DmStep {
  int pattern = 0;
  int transpose = 0;
};

// Four bytes in either format, but Delta Music 1 stores the instrument before the note and Delta
// Music 2 the note before the instrument.
struct DmRow {
  int note = 0;
  int instrument = 0;
  int effect = 0;  // Delta Music 2: the file's command byte (0 = none, 1 to 8 = commands 0 to 7)
  int param = 0;
};

inline void writeAll(ByteStream& out, const std::vector<int>& bytes) {
  for (int b : bytes) out.writeByte(b);
}

// The fields up to repeatWords fill 30 bytes in the file. A synthetic instrument adds the 48-byte
// table, which gives the 78 in its size, and then its waveforms.
struct D1Instrument {
  int attackStep = 64, attackDelay = 0, decayStep = 0, decayDelay = 0, sustain = 0, releaseStep = 0,
      releaseDelay = 0, volume = 64, vibratoWait = 0, vibratoStep = 0, vibratoLen = 0, pitchBend = 0,
      portamento = 0;
  bool synth = false;
  int tableDelay = 0;
  std::array<int, 8> arpeggio{};
  int length = 64;  // sampled: data bytes; synthetic: one window
  int loop = 0;
  int repeatWords = 0;
  std::array<int, 48> table{};
  int waveBytes = 128;  // synthetic: bytes of waveforms after the table
};

struct D1Module {
  std::array<std::vector<DmStep>, 4> lists{};  // before the end marker; empty: one step of pattern 0
  std::array<int, 4> restarts{};
  std::vector<DmRow> rows = std::vector<DmRow>(16);
  // An empty slot still has its size in the header, written as 0, but no data, so later
  // instruments keep their numbers.
  std::array<std::optional<D1Instrument>, 20> instruments{};

  ByteStream build() const {
    // Works on a copy because an empty list needs one step here, while build() must leave the
    // module as it is.
    std::array<std::vector<DmStep>, 4> steps = lists;
    for (auto& list : steps)
      if (list.empty()) list.push_back(DmStep{});
    ByteStream out;
    out.endian = Endian::Big;
    out.writeString("ALL ");
    // The 4 extra bytes are the end marker and the restart, both 16 bits wide: a list of one step
    // has size 6.
    for (const auto& list : steps) out.writeInt(static_cast<uint32_t>(list.size() * 2 + 4));
    out.writeInt(static_cast<uint32_t>(rows.size() * 4));
    for (const auto& instrument : instruments)
      out.writeInt(!instrument         ? 0u
                   : instrument->synth ? static_cast<uint32_t>(78 + instrument->waveBytes)
                                       : static_cast<uint32_t>(30 + instrument->length));
    for (size_t v = 0; v < 4; ++v) {
      for (const DmStep& s : steps[v]) writeAll(out, {s.pattern, s.transpose & 0xFF});
      out.writeShort(0xFFFF);
      out.writeShort(restarts[v]);
    }
    for (const DmRow& r : rows) writeAll(out, {r.instrument, r.note, r.effect, r.param});
    for (const auto& instrument : instruments) {
      if (!instrument) continue;
      const D1Instrument& i = *instrument;
      writeAll(out, {i.attackStep, i.attackDelay, i.decayStep, i.decayDelay});
      out.writeShort(i.sustain);
      writeAll(out, {i.releaseStep, i.releaseDelay, i.volume, i.vibratoWait, i.vibratoStep, i.vibratoLen,
                     i.pitchBend & 0xFF, i.portamento, i.synth ? 0 : 1, i.tableDelay});
      for (int a : i.arpeggio) out.writeByte(a & 0xFF);
      out.writeShort(i.length);
      out.writeShort(i.loop);
      out.writeShort(i.repeatWords);
      if (i.synth)
        for (int e : i.table) out.writeByte(e & 0xFF);
      const int data = i.synth ? i.waveBytes : i.length;
      // The bytes run from 1 to 64 and start over, so no byte of the data is 0 and it can be told
      // from silence.
      for (int b = 0; b < data; ++b) out.writeByte(b % 64 + 1);
    }
    out.position(0);
    return out;
  }
};

// One record is 88 bytes: three 16-bit lengths, 15 volume and 15 vibrato bytes, the 16-bit bend,
// synth, index and the 48-byte table. build() relies on that size for its offsets.
struct D2Instrument {
  int lengthWords = 16, loop = 0, repeatWords = 0;
  std::array<int, 15> volumes{};
  std::array<int, 15> vibratos{};
  int pitchBend = 0;
  int synth = 0;  // negative: sampled
  int index = 0;
  std::array<int, 48> table{};
};

struct D2Module {
  std::array<std::vector<DmStep>, 4> lists{};
  std::array<int, 4> restarts{};
  std::array<int, 4> oddBytes{};  // a byte more in a list's size than its entries
  std::vector<DmRow> rows = std::vector<DmRow>(16);
  std::vector<D2Instrument> instruments{D2Instrument{}};
  int waveforms = 2;
  std::array<std::vector<int8_t>, 8> blocks{};
  std::array<std::array<int, 16>, 64> arpeggios{};

  ByteStream build() const {
    ByteStream out;
    out.endian = Endian::Big;
    while (out.length() < 3014) out.writeByte(0);
    out.writeString(".FNL");
    for (const auto& table : arpeggios)
      for (int a : table) out.writeByte(a & 0xFF);
    for (size_t v = 0; v < 4; ++v) {
      out.writeShort(restarts[v]);
      // A size in bytes. The odd bytes it counts are also written after the list, so the next list
      // starts where the sizes say.
      out.writeShort(static_cast<int>(lists[v].size() * 2) + oddBytes[v]);
    }
    for (size_t v = 0; v < 4; ++v) {
      for (const DmStep& s : lists[v]) writeAll(out, {s.pattern, s.transpose & 0xFF});
      for (int b = 0; b < oddBytes[v]; ++b) out.writeByte(0);
    }
    out.writeInt(static_cast<uint32_t>(rows.size() * 4));
    for (const DmRow& r : rows) writeAll(out, {r.note, r.instrument, r.effect, r.param});
    // Instrument i + 1 at offset 88 x (i + 1); unused entries repeat the end of the records.
    const int end = static_cast<int>(instruments.size()) * 88;
    // Instrument 0 has no entry, as it lies at offset 0. With two instruments the first entry is
    // 88 and the other 127 are 176, the size of the records together.
    for (int i = 0; i < 128; ++i)
      out.writeShort(i + 1 < static_cast<int>(instruments.size()) ? (i + 1) * 88 : end);
    for (const D2Instrument& i : instruments) {
      out.writeShort(i.lengthWords);
      out.writeShort(i.loop);
      out.writeShort(i.repeatWords);
      for (int v : i.volumes) out.writeByte(v);
      for (int v : i.vibratos) out.writeByte(v);
      out.writeShort(i.pitchBend);
      out.writeByte(i.synth & 0xFF);
      out.writeByte(i.index);
      for (int e : i.table) out.writeByte(e);
    }
    out.writeInt(static_cast<uint32_t>(waveforms * 256));
    // A waveform holds one value throughout, 1 for the first and 17 for the second, so a single
    // byte of memory shows which one was copied there.
    for (int w = 0; w < waveforms; ++w)
      for (int b = 0; b < 256; ++b) out.writeByte(w * 16 + 1);
    for (int b = 0; b < 64; ++b) out.writeByte(0);
    // Offsets count from the start of block 0, and an empty block shares its offset with the next
    // one. Blocks of 10, 0 and 16 bytes give 0, 10, 10 and then 26.
    uint32_t offset = 0;
    for (const auto& block : blocks) {
      out.writeInt(offset);
      offset += static_cast<uint32_t>(block.size());
    }
    for (const auto& block : blocks)
      for (int8_t b : block) out.writeByte(b);
    out.position(0);
    return out;
  }
};

}  // namespace trackplay::testing
