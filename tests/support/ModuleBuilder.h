/*
 * Assembles two kinds of four-voice modules in memory: one with 31 samples and a tag, and an older
 * layout with 15 samples and no tag. Setters store values in fixed-size tables and can be called
 * in any order. build() then writes title, sample headers, song length, order table, pattern cells
 * and sample data as big-endian bytes and rewinds the stream. Sample content is generated where a
 * test supplies none, so short test songs still have something to play.
 */
#pragma once

// Builds 31-sample "M.K." modules byte by byte, so a test shows exactly which cells it plays.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TextField.h"
#include "trackplay/core/ByteStream.h"

namespace trackplay::testing {

// words counts 16-bit units, so a sample takes words * 2 bytes in the file. With the default of 0
// the slot has a header but no data.
struct ModSample {
  int words = 0;
  int finetune = 0;
  int volume = 64;
  int loopStart = 0;           // words
  int loopLength = 1;          // words
  std::vector<int8_t> data{};  // empty: a ramp of words * 2 bytes (braces: may go unnamed in initializers)
  std::string name{};          // the 22-byte name field, zero bytes included
};

class ModuleBuilder {
 public:
  // A pattern takes 256 cells: 64 rows of four voices.
  explicit ModuleBuilder(int patterns = 1, std::string tag = "M.K.")
      : tag(std::move(tag)), cells(static_cast<size_t>(patterns) * 256, 0) {}

  ModuleBuilder& title(std::string t) {
    name = std::move(t);
    return *this;
  }
  ModuleBuilder& sample(int number, ModSample s) {
    // Sample numbers start at 1 as they do in cells, so the valid range is 1 to 31.
    samples[static_cast<size_t>(number - 1)] = std::move(s);
    return *this;
  }
  ModuleBuilder& length(int positions) {
    // Sets how many positions the song plays. The order table is written with all 128 entries
    // regardless.
    songLength = positions;
    return *this;
  }
  ModuleBuilder& restart(int position) {
    restartByte = position;
    return *this;
  }
  // A raw 32-bit word in a pattern slot (cell index 0 to 255), for slots that hold no pattern.
  ModuleBuilder& word(int pattern, int index, uint32_t value) {
    cells[static_cast<size_t>(pattern * 256 + index)] = value;
    return *this;
  }
  ModuleBuilder& position(int index, int pattern) {
    order[static_cast<size_t>(index)] = pattern;
    return *this;
  }
  // One cell: period (0 = none), sample number, effect and parameter.
  ModuleBuilder& cell(int pattern, int row, int voice, int period, int sample, int effect = 0,
                      int param = 0) {
    // The sample number is split: its high nibble goes to the top of the word and its low nibble
    // above the effect. Period 428 (0x1AC), sample 17, effect 12 and parameter 0x20 give
    // 0x11AC1C20.
    const uint32_t c = (uint32_t(sample & 0xF0) << 24) | (uint32_t(period & 0xFFF) << 16) |
                       (uint32_t(sample & 0x0F) << 12) | (uint32_t(effect & 15) << 8) |
                       uint32_t(param & 0xFF);
    // Cells run voice by voice within a row: pattern 0, row 2, voice 3 is index 11.
    cells[static_cast<size_t>(pattern * 256 + row * 4 + voice)] = c;
    return *this;
  }

  ByteStream build() const {
    ByteStream out;
    out.endian = Endian::Big;
    writeText(out, name, 20);
    for (const ModSample& s : samples) {
      writeText(out, s.name, 22);
      out.writeShort(s.words);
      out.writeByte(s.finetune);
      out.writeByte(s.volume);
      out.writeShort(s.loopStart);
      out.writeShort(s.loopLength);
    }
    out.writeByte(songLength);
    out.writeByte(restartByte);
    for (int p : order) out.writeByte(p);
    writeText(out, tag, 4);
    // With the tag before them, the cells start at byte 20 + 31 * 30 + 130 + 4 = 1084.
    for (uint32_t c : cells) out.writeInt(c);
    for (const ModSample& s : samples) {
      // words decides the length. Longer data is cut off, and shorter data is continued with the
      // ramp, whose values stay between 10 and 109: byte 0 is 10, byte 1 is 17, byte 15 is 15.
      for (int i = 0; i < s.words * 2; ++i)
        out.writeByte(i < static_cast<int>(s.data.size()) ? s.data[static_cast<size_t>(i)]
                                                          : (i * 7) % 100 + 10);
    }
    out.position(0);
    return out;
  }

 private:
  std::string tag;
  std::string name = "test song";
  std::array<ModSample, 31> samples{};
  // Zeros make every position play pattern 0 until position() says otherwise.
  std::array<int, 128> order{};
  std::vector<uint32_t> cells;
  int songLength = 1;
  int restartByte = 127;
};

}  // namespace trackplay::testing

namespace trackplay::testing {

// Builds tagless 15-sample modules: loop starts in bytes, 4-bit sample numbers, a tempo byte.
struct StSample {
  // Here too the length is in words, although the loop start below is in bytes.
  int words = 0;
  int volume = 64;
  int loopStart = 0;   // bytes
  int loopLength = 1;  // words
  std::string name = "sample";
};

class StModuleBuilder {
 public:
  explicit StModuleBuilder(int patterns = 1) { cells.resize(static_cast<size_t>(patterns) * 256, 0); }

  StModuleBuilder& title(std::string t) {
    name = std::move(t);
    return *this;
  }
  StModuleBuilder& sample(int number, StSample s) {
    // Valid numbers are 1 to 15, which is also what the four bits in a cell can hold.
    samples[static_cast<size_t>(number - 1)] = std::move(s);
    return *this;
  }
  StModuleBuilder& length(int positions) {
    songLength = positions;
    return *this;
  }
  StModuleBuilder& tempo(int value) {
    tempoByte = value;
    return *this;
  }
  StModuleBuilder& position(int index, int pattern) {
    order[static_cast<size_t>(index)] = pattern;
    return *this;
  }
  StModuleBuilder& cell(int pattern, int row, int voice, int period, int sample, int effect = 0,
                        int param = 0) {
    // The sample number fits in one nibble, so the period may use the whole upper half. Period
    // 428, sample 3, effect 1 and parameter 0x47 give 0x01AC3147.
    cells[static_cast<size_t>(pattern * 256 + row * 4 + voice)] =
        (uint32_t(period & 0xFFFF) << 16) | (uint32_t(sample & 15) << 12) | (uint32_t(effect & 15) << 8) |
        uint32_t(param & 0xFF);
    return *this;
  }

  ByteStream build() const {
    ByteStream out;
    out.endian = Endian::Big;
    writeText(out, name, 20);
    for (const StSample& s : samples) {
      // A slot without data gets a blank name, so the default name appears only on samples that
      // exist.
      writeText(out, s.words ? s.name : "", 22);
      out.writeShort(s.words);
      // Stands where the 31-sample layout has its finetune byte.
      out.writeByte(0);
      out.writeByte(s.volume);
      out.writeShort(s.loopStart);
      out.writeShort(s.loopLength);
    }
    out.writeByte(songLength);
    out.writeByte(tempoByte);
    for (int p : order) out.writeByte(p);
    // No tag comes between the order table and the cells, so they start at byte 20 + 15 * 30 + 130
    // = 600.
    for (uint32_t c : cells) out.writeInt(c);
    // The generated bytes climb from 20 to 105 in steps of 5 and repeat every 18 bytes.
    for (const StSample& s : samples)
      for (int i = 0; i < s.words * 2; ++i) out.writeByte((i * 5) % 90 + 20);
    out.position(0);
    return out;
  }

 private:
  std::string name = "st song";
  std::array<StSample, 15> samples{};
  std::array<int, 128> order{};
  std::vector<uint32_t> cells;
  int songLength = 1;
  int tempoByte = 120;
};

}  // namespace trackplay::testing
