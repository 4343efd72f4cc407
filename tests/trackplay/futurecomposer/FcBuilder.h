#pragma once

// Writes small Future Composer modules in code: a song sequence, patterns, frequency and volume
// sequences, samples and (version 1.4) waveforms, each section where the header says it is.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "trackplay/core/ByteStream.h"

namespace trackplay::test {

struct FcSample {
  int words = 0;
  int loopStart = 0;  // bytes
  int loopWords = 1;
  std::vector<uint8_t> data;  // written as the sample's bytes (the header's length is not checked)
};

// One 13-byte sequence entry.
struct FcEntry {
  std::array<int, 4> pattern{};
  std::array<int, 4> transpose{};
  std::array<int, 4> soundTranspose{};
  int speed = 0;
};

// One pattern row.
struct FcRow {
  int note = 0;
  int info = 0;
};

struct FcModule {
  std::string tag = "FC14";
  std::vector<FcEntry> entries{FcEntry{}};
  std::vector<uint8_t> extraSequence;  // bytes after the entries (counted in the stored length)
  std::vector<std::vector<FcRow>> patterns{std::vector<FcRow>{}};  // rows beyond those given are empty
  std::vector<std::vector<uint8_t>> frequencies;                   // each padded to 64 bytes with 0xE1
  std::vector<std::vector<uint8_t>> volumes;                       // each padded to 64 bytes with 0xE1
  std::array<FcSample, 10> samples{};
  std::array<int, 80> waveWords{};  // version 1.4 waveform lengths for slots 10 to 89
  std::vector<uint8_t> waveData;    // their bytes back to back

  bool v14() const { return tag == "FC14"; }

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> sequence;
    for (const FcEntry& e : entries) {
      for (int v = 0; v < 4; ++v) {
        sequence.push_back(static_cast<uint8_t>(e.pattern[v]));
        sequence.push_back(static_cast<uint8_t>(e.transpose[v]));
        sequence.push_back(static_cast<uint8_t>(e.soundTranspose[v]));
      }
      sequence.push_back(static_cast<uint8_t>(e.speed));
    }
    sequence.insert(sequence.end(), extraSequence.begin(), extraSequence.end());
    std::vector<uint8_t> pats;
    for (const auto& rows : patterns) {
      for (int r = 0; r < 32; ++r) {
        const FcRow row = r < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r)] : FcRow{};
        pats.push_back(static_cast<uint8_t>(row.note));
        pats.push_back(static_cast<uint8_t>(row.info));
      }
    }
    const std::vector<uint8_t> frqs = padded(frequencies);
    const std::vector<uint8_t> vols = padded(volumes);
    std::vector<uint8_t> sampleData;
    for (const FcSample& s : samples) sampleData.insert(sampleData.end(), s.data.begin(), s.data.end());

    const uint32_t seqAt = v14() ? 180 : 100;
    const uint32_t patAt = seqAt + static_cast<uint32_t>(sequence.size());
    const uint32_t frqAt = patAt + static_cast<uint32_t>(pats.size());
    const uint32_t volAt = frqAt + static_cast<uint32_t>(frqs.size());
    const uint32_t smpAt = volAt + static_cast<uint32_t>(vols.size());
    const uint32_t wavAt = smpAt + static_cast<uint32_t>(sampleData.size());

    ByteStream out;
    out.endian = Endian::Big;
    out.writeString(tag.substr(0, 4));
    for (uint32_t v : {uint32_t(sequence.size()), patAt, uint32_t(pats.size()), frqAt, uint32_t(frqs.size()),
                       volAt, uint32_t(vols.size()), smpAt, wavAt})
      out.writeInt(v);
    for (const FcSample& s : samples) {
      out.writeShort(s.words);
      out.writeShort(s.loopStart);
      out.writeShort(s.loopWords);
    }
    if (v14())
      for (int w : waveWords) out.writeByte(w);
    for (const std::vector<uint8_t>* part : std::initializer_list<const std::vector<uint8_t>*>{
             &sequence, &pats, &frqs, &vols, &sampleData, &waveData})
      out.writeBytes(part->data(), static_cast<int>(part->size()));
    return out.data;
  }

  ByteStream stream() const { return ByteStream(bytes()); }

 private:
  static std::vector<uint8_t> padded(const std::vector<std::vector<uint8_t>>& sequences) {
    std::vector<uint8_t> all;
    for (const auto& s : sequences) {
      std::vector<uint8_t> one = s;
      one.resize(64, 0xE1);
      all.insert(all.end(), one.begin(), one.end());
    }
    return all;
  }
};

}  // namespace trackplay::test
