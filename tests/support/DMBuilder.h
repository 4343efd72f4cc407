/*
 * Assembles a complete module in memory from chained setter calls. The setters only store values,
 * and build() then writes everything in one fixed order: header with counts, song records,
 * positions, instruments, waveforms, sample headers, pattern cells, sample data and arpeggio
 * tables. Because the counts are taken from the containers at that point, setters may be called in
 * any order, except that instruments, waveforms and sample headers are numbered as they are
 * appended. Building does not change the builder, so it can be repeated.
 */
#pragma once

// Builds Digital Mugician modules of either version byte by byte, in the layout the tracker saves.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TextField.h"
#include "trackplay/core/ByteStream.h"

namespace trackplay::testing {

// build() writes these sixteen fields as one byte each, in this same order.
struct DMInstrumentBytes {
  int wave = 0;      // 0 to 31: waveform; 32 and up: sample header wave - 32
  int waveLen = 64;  // words
  int volume = 0;    // waveform of the volume envelope
  int volumeSpeed = 0;
  int arpeggio = 0;
  int pitch = 0;
  int effectStep = 0;
  int pitchDelay = 0;
  int finetune = 0;
  int pitchLoop = 0;
  int pitchSpeed = 0;
  int effect = 0;
  int source1 = 0;
  int source2 = 0;
  int effectSpeed = 0;
  int volumeLoop = 0;
};

// Becomes a 32-byte header: three 32-bit offsets, a 12-byte name and 8 further bytes of padding.
struct DMSampleBytes {
  uint32_t start = 0, end = 0, loop = 0;  // offsets into the sample data; loop 0 = none
  std::string name = "";
};

struct DMCell {
  int note = 0, instrument = 0, effect = 0, param = 0;
};

class DMBuilder {
 public:
  // Both signatures fill the 24-byte field exactly; the spaces at the ends are part of them.
  static constexpr const char* V1 = " MUGICIAN/SOFTEYES 1990 ";
  static constexpr const char* V2 = " MUGICIAN2/SOFTEYES 1990";

  explicit DMBuilder(std::string signature = V1, int patterns = 1) : text(std::move(signature)) {
    // A pattern is 64 rows of a single voice. The number of patterns is fixed here, and rows that
    // are never set stay zero.
    cells.resize(static_cast<size_t>(patterns) * 64);
  }

  // A song of positions, each giving the four voices (pattern, transpose).
  DMBuilder& song(int index, int speed, std::vector<std::array<std::pair<int, int>, 4>> positions,
                  int loopPosition = 0, std::string title = "") {
    // The index runs from 0 to 7. A second call for the same index replaces the song, and songs
    // never set are written with no positions.
    Song& s = songs[static_cast<size_t>(index)];
    s.speed = speed;
    s.positions = std::move(positions);
    s.loopPosition = loopPosition;
    s.title = std::move(title);
    return *this;
  }
  // Appends an instrument; the first is number 1.
  DMBuilder& instrument(DMInstrumentBytes i) {
    instruments.push_back(i);
    return *this;
  }
  DMBuilder& wave(std::array<int, 128> bytes) {
    waves.push_back(bytes);
    return *this;
  }
  DMBuilder& sample(DMSampleBytes header) {
    headers.push_back(std::move(header));
    return *this;
  }
  DMBuilder& sampleData(std::vector<int> bytes) {
    // Replaces earlier data, unlike the calls that append instruments, waveforms and headers.
    data = std::move(bytes);
    return *this;
  }
  DMBuilder& cell(int pattern, int row, DMCell c) {
    // Pattern 1, row 3 is cell 1 * 64 + 3 = 67. The pattern must be below the count given to the
    // constructor.
    cells[static_cast<size_t>(pattern * 64 + row)] = c;
    return *this;
  }
  DMBuilder& arpeggio(int table, std::vector<int> offsets) {
    // Eight tables of 32 entries share one array, so table 2 starts at 64. A list longer than 32
    // runs on into the next table.
    for (size_t i = 0; i < offsets.size(); ++i) arpeggios[static_cast<size_t>(32 * table) + i] = offsets[i];
    return *this;
  }
  DMBuilder& arpeggioFlag(int value) {
    flag = value;
    return *this;
  }

  ByteStream build() const {
    ByteStream out;
    out.endian = Endian::Big;
    writeText(out, text, 24);
    out.writeShort(flag);
    out.writeShort(static_cast<int>(cells.size() / 64));
    // All eight lengths are written, zero or not. Each length appears again as a single byte in
    // the song record below.
    for (const Song& s : songs) out.writeInt(static_cast<uint32_t>(s.positions.size()));
    out.writeInt(static_cast<uint32_t>(instruments.size()));
    out.writeInt(static_cast<uint32_t>(waves.size()));
    out.writeInt(static_cast<uint32_t>(headers.size()));
    out.writeInt(static_cast<uint32_t>(data.size()));
    for (const Song& s : songs) {
      out.writeByte(0);
      out.writeByte(s.loopPosition);
      out.writeByte(s.speed);
      out.writeByte(static_cast<int>(s.positions.size()));
      writeText(out, s.title, 12);
    }
    // Positions of all songs follow each other without a separator, eight bytes apiece, so only
    // the lengths in the header tell where a song ends.
    for (const Song& s : songs)
      for (const auto& position : s.positions)
        for (const auto& [pattern, transpose] : position) {
          out.writeByte(pattern);
          out.writeByte(transpose);
        }
    for (const DMInstrumentBytes& i : instruments)
      for (int b : {i.wave, i.waveLen, i.volume, i.volumeSpeed, i.arpeggio, i.pitch, i.effectStep,
                    i.pitchDelay, i.finetune, i.pitchLoop, i.pitchSpeed, i.effect, i.source1, i.source2,
                    i.effectSpeed, i.volumeLoop})
        out.writeByte(b);
    for (const auto& w : waves)
      for (int b : w) out.writeByte(b);
    for (const DMSampleBytes& h : headers) {
      out.writeInt(h.start);
      out.writeInt(h.end);
      out.writeInt(h.loop);
      writeText(out, h.name, 12);
      writeText(out, "", 8);
    }
    for (const DMCell& c : cells) {
      out.writeByte(c.note);
      out.writeByte(c.instrument);
      out.writeByte(c.effect);
      out.writeByte(c.param);
    }
    // Sample data comes after the cells, not next to its headers.
    for (int b : data) out.writeByte(b);
    // All 256 arpeggio bytes are written whatever the flag says.
    for (int a : arpeggios) out.writeByte(a);
    // Rewinds, so the reader starts at the signature and not at the end of what was written.
    out.position(0);
    return out;
  }

 private:
  struct Song {
    int speed = 6;
    int loopPosition = 0;
    std::string title;
    std::vector<std::array<std::pair<int, int>, 4>> positions;
  };

  std::string text;
  int flag = 1;
  std::array<Song, 8> songs;
  std::vector<DMInstrumentBytes> instruments;
  std::vector<std::array<int, 128>> waves;
  std::vector<DMSampleBytes> headers;
  std::vector<int> data;
  std::vector<DMCell> cells;
  std::array<int, 256> arpeggios{};
};

// A waveform of one value, and one whose byte k is f(k).
inline std::array<int, 128> flatWave(int value) {
  std::array<int, 128> w{};
  w.fill(value);
  return w;
}
// f is called with k from 0 to 127 and returns the byte for that place, so a ramp is waveOf([](int
// k) { return k; }).
template <class F>
std::array<int, 128> waveOf(F f) {
  std::array<int, 128> w{};
  for (int k = 0; k < 128; ++k) w[static_cast<size_t>(k)] = f(k);
  return w;
}

}  // namespace trackplay::testing
