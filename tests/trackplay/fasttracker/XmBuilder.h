#pragma once

// Writes small XM modules in code, so that each test shows the few rows that matter to it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "trackplay/core/ByteStream.h"
#include "trackplay/fasttracker/F2Records.h"

namespace trackplay::test {

struct XmSample {
  int length = 1000;  // in bytes, as stored
  int loopStart = 0;
  int loopLen = 0;
  int type = 0;  // loop type, plus 16 for 16-bit data
  int volume = 48;
  int finetune = 0;
  int panning = 128;
  int relative = 0;
  // Points to store (delta-coded on writing); a square wave of the stored length when empty.
  std::vector<int> points;
  int padding = 0;  // bytes written after the points
};

struct XmInstrument {
  std::vector<XmSample> samples{XmSample{}};
  std::array<int, 96> noteSamples{};
  std::vector<F2Point> volPoints;
  std::vector<F2Point> panPoints;
  int volTotal = -1;  // the number of points, when it is not that of volPoints
  int volSustain = 0, volLoopStart = 0, volLoopEnd = 0, volFlags = 0;
  int panSustain = 0, panLoopStart = 0, panLoopEnd = 0, panFlags = 0;
  int vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoSpeed = 0;
  int fadeout = 0;             // as stored
  int headerSize = -1;         // the instrument header size field; the usual one when negative
  int declaredSamples = -1;    // the sample count field, when it is not samples.size()
  int sampleHeaderField = 40;  // what the sample header size field says (headers are 40 bytes)
};

struct XmPattern {
  int rows = 64;
  std::vector<F2Row> cells;     // row after row, one per channel; missing cells are empty
  std::vector<uint8_t> packed;  // written as the packed data instead of cells when not empty
  bool noData = false;          // a packed data size of 0
};

struct XmModule {
  std::string tracker = "FastTracker v2.00   ";
  std::string name = "test";
  // 0x0104; 0x0102 and 0x0103 files hold the instruments before the patterns and every sample's data
  // after them, and 0x0102 keeps the row count less one in a byte.
  int format = 0x0104;
  int channels = 1;
  int speed = 6;
  int tempo = 125;
  int linear = 1;
  int restart = 0;
  std::vector<int> orders{0};
  std::vector<XmPattern> patterns{XmPattern{}};
  std::vector<XmInstrument> instruments{XmInstrument{}};

  std::vector<uint8_t> bytes() const;
  ByteStream stream() const { return ByteStream(bytes(), Endian::Little); }

 private:
  bool early() const { return format == 0x0102 || format == 0x0103; }
  void writePatterns(ByteStream& out) const;
  void writeInstrument(ByteStream& out, const XmInstrument& instrument) const;
};

// A pattern of the given cells, row after row (one per channel).
inline XmPattern rowsOf(std::vector<F2Row> cells, int rows = 64) {
  XmPattern pattern;
  pattern.rows = rows;
  pattern.cells = std::move(cells);
  return pattern;
}

inline XmInstrument withoutSamples() {
  XmInstrument instrument;
  instrument.samples.clear();
  return instrument;
}

// Note names of the tests: C-4 is note 49 (48 semitones above C-0).
constexpr int C4 = 49;
constexpr int D4 = 51;

namespace detail {

inline void text(ByteStream& out, const std::string& value, int size) {
  for (int i = 0; i < size; ++i)
    out.writeByte(i < static_cast<int>(value.size()) ? value[static_cast<size_t>(i)] : 0);
}

inline void cell(ByteStream& out, const F2Row& row) {
  const int fields[] = {row.note, row.instrument, row.volume, row.effect, row.param};
  int mask = 0x80;
  for (int i = 0; i < 5; ++i)
    if (fields[i]) mask |= 1 << i;
  out.writeByte(mask);
  for (int value : fields)
    if (value) out.writeByte(value);
}

inline void envelope(ByteStream& out, const std::vector<F2Point>& points) {
  for (size_t i = 0; i < 12; ++i) {
    out.writeShort(i < points.size() ? points[i].frame : 0);
    out.writeShort(i < points.size() ? points[i].value : 0);
  }
}

inline std::vector<int> pointsOf(const XmSample& sample) {
  if (!sample.points.empty()) return sample.points;
  const int count = sample.type & 16 ? sample.length / 2 : sample.length;
  std::vector<int> points(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) points[static_cast<size_t>(i)] = (i / 25) % 2 ? -64 : 64;
  return points;
}

inline void sampleData(ByteStream& out, const XmSample& sample) {
  int previous = 0;
  for (int point : pointsOf(sample)) {
    if (sample.type & 16)
      out.writeShort(point - previous);
    else
      out.writeByte(point - previous);
    previous = point;
  }
  for (int i = 0; i < sample.padding; ++i) out.writeByte(0);
}

}  // namespace detail

inline std::vector<uint8_t> XmModule::bytes() const {
  using namespace detail;
  ByteStream out({}, Endian::Little);
  text(out, "Extended Module: ", 17);
  text(out, name, 20);
  out.writeByte(0x1A);
  text(out, tracker, 20);
  out.writeShort(format);
  out.writeInt(276);
  out.writeShort(static_cast<int>(orders.size()));
  out.writeShort(restart);
  out.writeShort(channels);
  out.writeShort(static_cast<int>(patterns.size()));
  out.writeShort(static_cast<int>(instruments.size()));
  out.writeShort(linear);
  out.writeShort(speed);
  out.writeShort(tempo);
  for (size_t i = 0; i < 256; ++i) out.writeByte(i < orders.size() ? orders[i] : 0);

  if (!early()) writePatterns(out);
  for (const XmInstrument& instrument : instruments) {
    writeInstrument(out, instrument);
    if (!early())
      for (const XmSample& sample : instrument.samples) sampleData(out, sample);
  }
  if (early()) {
    writePatterns(out);
    for (const XmInstrument& instrument : instruments)
      for (const XmSample& sample : instrument.samples) sampleData(out, sample);
  }
  return out.data;
}

inline void XmModule::writePatterns(ByteStream& out) const {
  using namespace detail;
  for (const XmPattern& pattern : patterns) {
    ByteStream packed(pattern.packed, Endian::Little);
    for (int i = 0; pattern.packed.empty() && !pattern.noData && i < pattern.rows * channels; ++i)
      cell(packed,
           i < static_cast<int>(pattern.cells.size()) ? pattern.cells[static_cast<size_t>(i)] : F2Row{});
    const bool byteRows = format == 0x0102;
    out.writeInt(byteRows ? 8 : 9);
    out.writeByte(0);
    if (byteRows)
      out.writeByte(pattern.rows - 1);
    else
      out.writeShort(pattern.rows);
    out.writeShort(packed.length());
    out.writeBytes(packed.data.data(), packed.length());
  }
}

// The instrument header and its sample headers.
inline void XmModule::writeInstrument(ByteStream& out, const XmInstrument& instrument) const {
  using namespace detail;
  const int count = instrument.declaredSamples >= 0 ? instrument.declaredSamples
                                                    : static_cast<int>(instrument.samples.size());
  // Sk@le Tracker and the versions before 0x0104 keep 2 of the 22 reserved bytes at the end of the
  // instrument header.
  const bool shortHeader = tracker == "Sk@le Tracker" || early();
  out.writeInt(instrument.headerSize >= 0 ? instrument.headerSize : count ? (shortHeader ? 243 : 263) : 29);
  text(out, "instrument", 22);
  out.writeByte(0);
  out.writeShort(count);
  if (count == 0) {
    for (int i = 29; i < instrument.headerSize; ++i) out.writeByte(0);
    return;
  }
  out.writeInt(instrument.sampleHeaderField);
  for (int sample : instrument.noteSamples) out.writeByte(sample);
  envelope(out, instrument.volPoints);
  envelope(out, instrument.panPoints);
  out.writeByte(instrument.volTotal >= 0 ? instrument.volTotal
                                         : static_cast<int>(instrument.volPoints.size()));
  out.writeByte(static_cast<int>(instrument.panPoints.size()));
  const int settings[] = {instrument.volSustain,   instrument.volLoopStart, instrument.volLoopEnd,
                          instrument.panSustain,   instrument.panLoopStart, instrument.panLoopEnd,
                          instrument.volFlags,     instrument.panFlags,     instrument.vibratoType,
                          instrument.vibratoSweep, instrument.vibratoDepth, instrument.vibratoSpeed};
  for (int value : settings) out.writeByte(value);
  out.writeShort(instrument.fadeout);
  text(out, "", shortHeader ? 2 : 22);
  for (const XmSample& sample : instrument.samples) {
    out.writeInt(sample.length);
    out.writeInt(sample.loopStart);
    out.writeInt(sample.loopLen);
    out.writeByte(sample.volume);
    out.writeByte(sample.finetune);
    out.writeByte(sample.type);
    out.writeByte(sample.panning);
    out.writeByte(sample.relative);
    out.writeByte(0);
    text(out, "sample", 22);
  }
}

}  // namespace trackplay::test
