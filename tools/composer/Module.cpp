/*
 * Checks a module and, when no check fails, lays it out as the bytes of a module file. The checks
 * add their messages to one shared list instead of stopping at the first, and encodeModule writes
 * only if that list stays empty, so the writing code relies on the checked ranges. The order of
 * writing is the format itself: title, sample headers, order list, tag, pattern cells, then sample
 * data.
 */
#include "Module.h"

#include <algorithm>

namespace composer {
namespace {

constexpr int TITLE_SIZE = 20;
constexpr int NAME_SIZE = 22;
constexpr int MAX_SAMPLE_BYTES = 0xFFFF * 2;  // the header counts 16-bit words

// Bytes from 0x80 up are refused whether char is signed or not: they fail the first comparison as
// negatives or the second as large values. Empty text passes.
bool isPrintableAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

void checkText(const std::string& what, const std::string& text, std::size_t size,
               std::vector<std::string>& problems) {
  if (text.size() > size) {
    problems.push_back(what + " is longer than " + std::to_string(size) + " characters");
  }
  if (!isPrintableAscii(text)) problems.push_back(what + " is not printable ASCII");
}

void checkSample(int number, const ModSample& sample, std::vector<std::string>& problems) {
  const std::string what = "sample " + std::to_string(number);
  checkText(what + " name", sample.name, NAME_SIZE, problems);
  const auto size = static_cast<int>(sample.data.size());
  if (size % 2 != 0 || size > MAX_SAMPLE_BYTES) {
    problems.push_back(what + " has " + std::to_string(size) + " bytes; it needs an even count up to 131070");
  }
  if (sample.volume < 0 || sample.volume > 64) problems.push_back(what + " volume is outside 0 to 64");
  // The loop rules do not apply to a sample that plays once; its header gets a loop start of 0
  // whatever loopStart holds.
  if (sample.loopLength == 0) return;
  // These are bytes, so 4 means two words. A one-word loop is how the header marks a sample that
  // plays once.
  if (sample.loopStart % 2 != 0 || sample.loopLength % 2 != 0 || sample.loopLength < 4) {
    problems.push_back(what + " loop is not whole words of at least 2");
  }
  // Several replayers of the format take a loop that starts at byte 0 for a sample that plays once.
  if (sample.loopStart <= 0) problems.push_back(what + " loop must start after the first word");
  if (sample.loopStart + sample.loopLength > size) problems.push_back(what + " loop runs past its data");
}

// Samples count from 1, so sampleCount itself is valid and 0 passes as none. These ranges keep the
// bit fields in cellWord from running into each other.
void checkCell(const ModCell& cell, int sampleCount, std::vector<std::string>& problems,
               const std::string& where) {
  if (cell.sample < 0 || cell.sample > sampleCount) problems.push_back(where + " names a missing sample");
  if (cell.period != 0 && std::find(PERIODS.begin(), PERIODS.end(), cell.period) == PERIODS.end()) {
    problems.push_back(where + " has a period outside the note table");
  }
  if (cell.effect < 0 || cell.effect > 15 || cell.param < 0 || cell.param > 255) {
    problems.push_back(where + " has an effect outside 0 to F or a parameter outside 00 to FF");
  }
}

void checkPatterns(const Module& module, std::vector<std::string>& problems) {
  const auto sampleCount = static_cast<int>(module.samples.size());
  for (std::size_t p = 0; p < module.patterns.size(); ++p) {
    for (int row = 0; row < ROWS; ++row) {
      for (int channel = 0; channel < CHANNELS; ++channel) {
        const std::string where = "pattern " + std::to_string(p) + " row " + std::to_string(row) +
                                  " channel " + std::to_string(channel + 1);
        checkCell(module.patterns[p][row][channel], sampleCount, problems, where);
      }
    }
  }
}

void checkOrder(const Module& module, std::vector<std::string>& problems) {
  if (module.order.empty() || module.order.size() > MAX_ORDER) {
    problems.push_back("the order list needs 1 to 128 positions");
    // An empty list has no highest entry to read below.
    return;
  }
  const int highest = *std::max_element(module.order.begin(), module.order.end());
  if (*std::min_element(module.order.begin(), module.order.end()) < 0 ||
      highest >= static_cast<int>(module.patterns.size())) {
    problems.push_back("the order list names a pattern that does not exist");
  }
  // Readers take the number of stored patterns from the highest entry of the order list.
  if (highest < static_cast<int>(module.patterns.size()) - 1) {
    // With a highest entry of 2 and five stored patterns, a reader would look for sample data
    // where the fourth pattern lies.
    problems.push_back("patterns after " + std::to_string(highest) + " are stored but never played");
  }
}

std::vector<std::string> moduleProblems(const Module& module) {
  std::vector<std::string> problems;
  checkText("the title", module.title, TITLE_SIZE, problems);
  if (module.samples.size() > MAX_SAMPLES) problems.push_back("more than 31 samples");
  for (std::size_t s = 0; s < module.samples.size(); ++s) {
    checkSample(static_cast<int>(s) + 1, module.samples[s], problems);
  }
  if (module.patterns.empty() || module.patterns.size() > MAX_PATTERNS) {
    problems.push_back("a module needs 1 to 64 patterns");
  }
  checkPatterns(module, problems);
  checkOrder(module, problems);
  return problems;
}

// Appends to one growing buffer, high byte first: longWord(0x01020304) adds 01 02 03 04.
class ByteWriter {
 public:
  // Writes exactly size bytes, filling up short text with zeros and cutting long text.
  void text(const std::string& value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) byte(i < value.size() ? static_cast<std::uint8_t>(value[i]) : 0);
  }
  void byte(int value) { bytes.push_back(static_cast<std::uint8_t>(value)); }
  void word(int value) {
    byte(value >> 8);
    byte(value & 0xFF);
  }
  void longWord(std::uint32_t value) {
    word(static_cast<int>(value >> 16));
    word(static_cast<int>(value & 0xFFFF));
  }
  std::vector<std::uint8_t> bytes;
};

// A null sample marks an unused slot. Its 30 zero bytes match a full header: 22 of name, 2 of
// length, finetune, volume and two loop words.
void writeSampleHeader(ByteWriter& out, const ModSample* sample) {
  if (sample == nullptr) {
    out.text("", 30);
    return;
  }
  out.text(sample->name, NAME_SIZE);
  out.word(static_cast<int>(sample->data.size() / 2));
  out.byte(0);  // finetune
  out.byte(sample->volume);
  // A sample that plays once has the conventional one-word loop at its start.
  out.word(sample->loopLength == 0 ? 0 : sample->loopStart / 2);
  out.word(sample->loopLength == 0 ? 1 : sample->loopLength / 2);
}

// The sample number is split: its high four bits top the cell, its low four sit just above the
// effect. Sample 17, period 428 (0x1AC), effect 0xC and parameter 0x40 give 0x11AC1C40.
std::uint32_t cellWord(const ModCell& cell) {
  const auto sample = static_cast<std::uint32_t>(cell.sample);
  return ((sample & 0xF0) << 24) | (static_cast<std::uint32_t>(cell.period) << 16) | ((sample & 0x0F) << 12) |
         (static_cast<std::uint32_t>(cell.effect) << 8) | static_cast<std::uint32_t>(cell.param);
}

}  // namespace

EncodedModule encodeModule(const Module& module) {
  EncodedModule encoded;
  encoded.problems = moduleProblems(module);
  if (!encoded.problems.empty()) return encoded;

  ByteWriter out;
  out.text(module.title, TITLE_SIZE);
  // Every slot gets a header, used or not, which puts the order length at byte 950 (20 + 31 * 30)
  // and the tag at 1080.
  for (int s = 0; s < MAX_SAMPLES; ++s) {
    writeSampleHeader(out, s < static_cast<int>(module.samples.size()) ? &module.samples[s] : nullptr);
  }
  out.byte(static_cast<int>(module.order.size()));
  out.byte(0);  // restart position: the song starts over from its beginning
  for (int position = 0; position < MAX_ORDER; ++position) {
    out.byte(position < static_cast<int>(module.order.size()) ? module.order[position] : 0);
  }
  out.text("M.K.", 4);
  for (const ModPattern& pattern : module.patterns) {
    for (const ModRow& row : pattern) {
      for (const ModCell& cell : row) out.longWord(cellWord(cell));
    }
  }
  // Nothing separates the samples: a reader finds each one by adding up the lengths in the
  // headers.
  for (const ModSample& sample : module.samples) {
    for (std::int8_t value : sample.data) out.byte(static_cast<std::uint8_t>(value));
  }
  encoded.bytes = std::move(out.bytes);
  return encoded;
}

}  // namespace composer
