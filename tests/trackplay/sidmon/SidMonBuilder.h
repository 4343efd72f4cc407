/*
 * A test fills the plain fields of S1Module or S2Module and calls build(), which returns a
 * big-endian stream rewound to its start. S1Module adds up the offset of every section first,
 * because its offset table stands ahead of them; S2Module gives section lengths in its header and
 * lets the sections follow in that order. Both rely on fixed record sizes, so a changed record
 * needs the same change in the sums that place or measure it. Building leaves the module as it
 * was, and a test may damage the returned bytes to try a loader's limits.
 */
#pragma once

// Writes SidMon 1 modules (the song data inside a stand-in for the editor's player program) and
// SidMon 2 modules byte by byte, so that a test shows exactly what it plays.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TextField.h"
#include "trackplay/core/ByteStream.h"

namespace trackplay::testing {

// Zero-fills up to an absolute size, not by a count. A stream already that long is left alone, so
// a caller must not have written past the place it aims for.
inline void padTo(ByteStream& out, int size) {
  while (out.length() < size) out.writeByte(0);
}

// ---- SidMon 1 ----

struct S1Instr {
  int waveform = 1;
  std::array<int, 16> arpeggio{};
  int attackSpeed = 64, attackMax = 64;
  int decaySpeed = 0, decayMin = 0;
  int sustain = 0;
  int releaseSpeed = 0, releaseMin = 0;
  int phaseShift = 0, phaseSpeed = 0;
  int finetune = 0;
  int pitchFall = 0;
};

// Each field becomes one byte, in this order, so a row takes 5 bytes; the row and pattern offsets
// in build() count on that.
struct S1Row {
  int note = 0, sample = 0, effect = 0, param = 0, speed = 0;
};

struct S1SampleBytes {
  int start = 0, loop = 0, end = 0;  // offsets into the sample bytes
  std::string name = "smp";
};

struct S1Module {
  static constexpr const char* REAL_SIGNATURE = " SID-MON BY R.v.VLIET  (c) 1988 ";
  static constexpr const char* EDITOR_SIGNATURE = " SID-MON BY QUMBAKOSH  (c) 1988 ";
  static constexpr int CODE_AT = 0x100;

  int displacement = 0x11C6;  // the player variant (0x11C6: mixers on, no reset, no sign toggle)
  std::string signature = REAL_SIGNATURE;
  std::array<std::vector<std::pair<int, int>>, 4> tracks{};  // per voice: (pattern, transpose)
  std::vector<S1Instr> instruments;
  std::vector<std::array<int8_t, 32>> waveforms;
  std::vector<int> waveLists;  // the bytes of lists 1 and up
  std::vector<std::vector<S1Row>> patterns;
  std::vector<S1SampleBytes> samples;
  std::vector<int8_t> sampleBytes;
  bool embedded = false;  // the player's three built-in samples instead of sample data
  int embeddedAt = 1820;  // where the player program addresses them
  // Song information.
  int mix1Source1 = 0, mix2Source1 = 0, mix1Source2 = 0, mix2Source2 = 0, mix1Dest = 0, mix2Dest = 0;
  int patternLen = 4, trackLen = 2, speed = 1, mix1Speed = 0, mix2Speed = 0;
  int minSize = 5221;

  // The player code reaches the song data relative to the displacement word at CODE_AT + 2, hence
  // the 2. With the default displacement this is 0x102 + 0x11C6 = 0x12C8, or 4808. Every section
  // offset counts from here.
  int base() const { return CODE_AT + 2 + displacement; }

  ByteStream build() const {
    ByteStream out;
    out.endian = Endian::Big;
    padTo(out, CODE_AT);
    // 68000 code: lea displacement(pc),a0 followed by adda.l -44(a0),a0. The first loads the base,
    // the second adds the first entry of the offset table that ends at the base.
    out.writeShort(0x41FA);
    out.writeShort(displacement);
    out.writeShort(0xD1E8);
    out.writeShort(0xFFD4);
    if (embedded) {
      // The embedded code must lie after the 8 bytes just written and end by 2000, since padTo()
      // never moves back.
      padTo(out, embeddedAt);
      out.writeShort(0x4DFA);
      // The displacement counts from its own word, 2 bytes after the opcode: for 1820 it is 2000 -
      // 1822 = 178.
      out.writeShort(2000 - (embeddedAt + 2));  // built-in sample bytes at 2000
      padTo(out, 2000);
    }
    const int b = base();
    // The built-in samples run on into the song data; only their first part is the player's own.
    if (embedded)
      while (out.length() < b - 44) out.writeByte(out.length() % 64 - 32);
    // Leaves room for eleven 4-byte offsets right before the base. A displacement so small that
    // the code above already passes this point would shift the table and all that follows.
    padTo(out, b - 44);

    // Sections, as offsets from B, in file order after the signature.
    int at = 32;
    // Offsets start at 32 because the signature takes the first 32 bytes at the base. From here
    // the sums must follow the order of the writes below.
    const int tracksAt = at;
    std::array<int, 4> voiceAt{};
    for (size_t v = 0; v < 4; ++v) {
      voiceAt[v] = at;
      // A track step is 6 bytes: a 4-byte pattern number, a zero and the transpose. A voice
      // without steps shares its offset with whatever comes next.
      at += 6 * static_cast<int>(tracks[v].size());
    }
    const int instrumentsAt = at;
    at += 32 * static_cast<int>(instruments.size());
    const int wavesAt = at;
    at += 32 * static_cast<int>(waveforms.size());
    const int infoAt = at;
    at += 44;
    const int listsAt = at;
    at += static_cast<int>(waveLists.size());
    const int rowsAt = at;
    std::vector<int> firstRow;
    int rowCount = 0;
    for (const auto& p : patterns) {
      firstRow.push_back(rowCount);
      rowCount += static_cast<int>(p.size());
    }
    at += 5 * rowCount;
    const int pointersAt = at;
    at += 4 * static_cast<int>(patterns.size()) + 4;  // and a closing 0
    // The embedded form has no sample section, yet the table keeps its eleven entries; this one
    // then holds 1 instead of a section's offset.
    const int samplesAt = embedded ? 1 : at;

    // Exactly eleven entries fill the 44 bytes, so the signature lands on the base. Voice 0 needs
    // no entry of its own, as tracksAt equals voiceAt[0].
    for (int word : {tracksAt, voiceAt[1], voiceAt[2], voiceAt[3], instrumentsAt, wavesAt, infoAt, listsAt,
                     rowsAt, pointersAt, samplesAt})
      out.writeInt(static_cast<uint32_t>(word));
    writeText(out, signature, 32);
    for (const auto& list : tracks)
      for (auto [pattern, transpose] : list) {
        out.writeInt(static_cast<uint32_t>(pattern));
        out.writeByte(0);
        out.writeByte(transpose);
      }
    // 4 bytes of waveform, 16 of arpeggio and 12 single values, among them a zero after the
    // sustain, make the 32 bytes counted above.
    for (const S1Instr& in : instruments) {
      out.writeInt(static_cast<uint32_t>(in.waveform));
      for (int a : in.arpeggio) out.writeByte(a);
      for (int v : {in.attackSpeed, in.attackMax, in.decaySpeed, in.decayMin, in.sustain, 0, in.releaseSpeed,
                    in.releaseMin, in.phaseShift, in.phaseSpeed, in.finetune, in.pitchFall})
        out.writeByte(v);
    }
    for (const auto& w : waveforms)
      for (int8_t v : w) out.writeByte(v);
    for (int v : {mix1Source1, mix2Source1, mix1Source2, mix2Source2, mix1Dest, mix2Dest, patternLen,
                  trackLen, speed, mix1Speed, mix2Speed})
      out.writeInt(static_cast<uint32_t>(v));
    for (int v : waveLists) out.writeByte(v);
    for (const auto& p : patterns)
      for (const S1Row& r : p)
        for (int v : {r.note, r.sample, r.effect, r.param, r.speed}) out.writeByte(v);
    // Pointers are byte offsets from the first row: patterns of 4 and 3 rows give 0 and 20.
    for (int first : firstRow) out.writeInt(static_cast<uint32_t>(5 * first));
    out.writeInt(0);
    if (!embedded) {
      // The length of the header block comes first: 32 bytes a sample, from three 4-byte offsets
      // and a 20-byte name.
      out.writeInt(static_cast<uint32_t>(32 * samples.size()));
      for (const S1SampleBytes& s : samples) {
        out.writeInt(static_cast<uint32_t>(s.start));
        out.writeInt(static_cast<uint32_t>(s.loop));
        out.writeInt(static_cast<uint32_t>(s.end));
        writeText(out, s.name, 20);
      }
      for (int8_t v : sampleBytes) out.writeByte(v);
    }
    padTo(out, minSize);
    out.position(0);
    return out;
  }
};

// ---- SidMon 2 ----

struct S2Instr {
  // Lists are 16 bytes long, so arpeggio = 1 starts at arpeggios[16].
  int wave = 0, waveLen = 0, waveSpeed = 0, waveDelay = 0;  // list numbers, as stored
  int arpeggio = 0, arpeggioLen = 0, arpeggioSpeed = 0, arpeggioDelay = 0;
  int vibrato = 0, vibratoLen = 0, vibratoSpeed = 0, vibratoDelay = 0;
  int pitchBend = 0, pitchBendDelay = 0;
  // These defaults bring the envelope to 255 on its first tick, heard as channel volume 255 >> 2 =
  // 63.
  int attackMax = 255, attackSpeed = 255, decayMin = 0, decaySpeed = 0, sustain = 0, releaseMin = 0,
      releaseSpeed = 0;
};

struct S2SampleDef {
  std::vector<int8_t> data;           // an even number of bytes
  int loopStart = 0, loopLength = 0;  // words
  int negStart = 0, negLength = 0;    // words
  int negSpeed = 0, negDir = 0, negOffset = 0, negPos = 0, negCtr = 0;
  std::string name = "sample";
};

// A row lasts speed + 1 row ticks, so speed 63 alone fills a pattern of 64.
struct S2Row {
  int note = 0, sample = 0, effect = 0, param = 0, speed = 0;
};

struct S2Step {
  int pattern = 0, transpose = 0, soundTranspose = 0;
};

struct S2Module {
  int speed = 6;
  std::vector<std::array<S2Step, 4>> positions{std::array<S2Step, 4>{}};
  std::vector<S2Instr> instruments;
  std::vector<int> waves, arpeggios, vibratos;  // the list bytes, 16 a list
  std::vector<S2SampleDef> samples;
  std::vector<std::vector<S2Row>> patterns{std::vector<S2Row>{S2Row{.speed = 63}}};
  int declaredPatternBytes = -1;  // the header's size of the pattern data; -1: the true size

  // A row in its shortest packed form.
  static std::vector<int> pack(const S2Row& r) {
    // The first byte tells the forms apart, and a duration is stored negative: note 30 with speed
    // 2 becomes 30, -3. A row with an effect has no duration byte, so its speed is not written; a
    // sample is written only beside a note.
    if (r.note && r.sample)
      return r.effect || r.param ? std::vector<int>{r.note, r.sample, r.effect, r.param}
                                 : std::vector<int>{r.note, r.sample, -r.speed - 1};
    if (r.note)
      return r.effect ? std::vector<int>{r.note, r.effect, r.param} : std::vector<int>{r.note, -r.speed - 1};
    // From 0x70 up an effect can stand where the note would. A lower one, such as 12, would read
    // as a note there and gets a 0 in front.
    if (r.effect >= 0x70) return {r.effect, r.param};
    if (r.effect) return {0, r.effect, r.param};
    return {-r.speed - 1};
  }

  ByteStream build() const {
    std::vector<int> data, offsets;
    for (const auto& p : patterns) {
      // Taken before the rows are packed, as rows vary in length and a pattern's place is known
      // only by the bytes so far.
      offsets.push_back(static_cast<int>(data.size()));
      for (const S2Row& r : p)
        for (int v : pack(r)) data.push_back(v);
    }
    const int steps = static_cast<int>(positions.size()) * 4;

    ByteStream out;
    out.endian = Endian::Big;
    out.writeShort(0);
    // Stored as the last position's number: a song of one position writes 0.
    out.writeByte(static_cast<int>(positions.size()) - 1);
    out.writeByte(speed);
    out.writeShort(static_cast<int>(samples.size()) * 64);
    out.writeInt(28);
    out.writeInt(4);
    // One byte per voice and position for each of the three track tables: patterns, transposes and
    // sound transposes.
    out.writeInt(static_cast<uint32_t>(steps));
    out.writeInt(static_cast<uint32_t>(steps));
    out.writeInt(static_cast<uint32_t>(steps));
    out.writeInt(static_cast<uint32_t>(instruments.size() * 32));
    out.writeInt(static_cast<uint32_t>(waves.size()));
    out.writeInt(static_cast<uint32_t>(arpeggios.size()));
    out.writeInt(static_cast<uint32_t>(vibratos.size()));
    out.writeInt(static_cast<uint32_t>(samples.size() * 64));
    out.writeInt(static_cast<uint32_t>(offsets.size() * 2));
    out.writeInt(static_cast<uint32_t>(declaredPatternBytes < 0 ? static_cast<int>(data.size())
                                                                : declaredPatternBytes));
    out.writeInt(0);
    // The fields before it add up to 58 bytes, so the tag starts at byte 58, where the loader test
    // spoils it.
    writeText(out, "SIDMON II - THE MIDI VERSION", 28);
    out.writeInt(0);
    // Each table runs voice by voice: all positions of voice 0, then those of voice 1, and so on.
    for (int v = 0; v < 4; ++v)
      for (const auto& p : positions) out.writeByte(p[static_cast<size_t>(v)].pattern);
    for (int v = 0; v < 4; ++v)
      for (const auto& p : positions) out.writeByte(p[static_cast<size_t>(v)].transpose);
    for (int v = 0; v < 4; ++v)
      for (const auto& p : positions) out.writeByte(p[static_cast<size_t>(v)].soundTranspose);
    for (const S2Instr& in : instruments) {
      for (int v : {in.wave,
                    in.waveLen,
                    in.waveSpeed,
                    in.waveDelay,
                    in.arpeggio,
                    in.arpeggioLen,
                    in.arpeggioSpeed,
                    in.arpeggioDelay,
                    in.vibrato,
                    in.vibratoLen,
                    in.vibratoSpeed,
                    in.vibratoDelay,
                    in.pitchBend,
                    in.pitchBendDelay,
                    0,
                    0,
                    in.attackMax,
                    in.attackSpeed,
                    in.decayMin,
                    in.decaySpeed,
                    in.sustain,
                    in.releaseMin,
                    in.releaseSpeed})
        out.writeByte(v);
      // Fills the 23 bytes above up to the 32 that the header counts for an instrument.
      for (int i = 0; i < 9; ++i) out.writeByte(0);
    }
    for (int v : waves) out.writeByte(v);
    for (int v : arpeggios) out.writeByte(v);
    for (int v : vibratos) out.writeByte(v);
    for (const S2SampleDef& s : samples) {
      out.writeInt(0);
      // Lengths and starts are in words, so 32 data bytes are written as 16.
      for (int v : {static_cast<int>(s.data.size()) / 2, s.loopStart, s.loopLength, s.negStart, s.negLength,
                    s.negSpeed, s.negDir, s.negOffset})
        out.writeShort(v);
      out.writeInt(static_cast<uint32_t>(s.negPos));
      out.writeShort(s.negCtr);
      // Brings the numeric part to 32 bytes; with the 32-byte name that makes the 64 counted in
      // the header.
      for (int i = 0; i < 6; ++i) out.writeByte(0);
      writeText(out, s.name, 32);
    }
    for (int o : offsets) out.writeShort(o);
    for (int v : data) out.writeByte(v);
    // Packed rows can add up to an odd size; this byte keeps the sample data on an even offset.
    if (out.length() & 1) out.writeByte(0);
    for (const S2SampleDef& s : samples)
      for (int8_t v : s.data) out.writeByte(v);
    out.position(0);
    return out;
  }
};

}  // namespace trackplay::testing
