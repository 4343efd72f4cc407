#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The records of a four-voice, 31-sample "M.K." module and the encoder that lays them out as bytes.
namespace composer {

constexpr int CHANNELS = 4;
constexpr int ROWS = 64;
constexpr int MAX_SAMPLES = 31;
constexpr int MAX_PATTERNS = 64;  // "M.K." readers assume pattern numbers below 64
constexpr int MAX_ORDER = 128;
constexpr int NOTES = 36;  // C-1 to B-3

// Periods of the notes C-1 to B-3 without finetune, the pitches every replayer of the format knows.
constexpr std::array<int, NOTES> PERIODS = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                            428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                            214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// The PAL clock of the sound hardware: a period p plays PAL_CLOCK / p sample bytes a second.
constexpr double PAL_CLOCK = 3546895.0;

struct ModSample {
  std::string name;
  std::vector<std::int8_t> data;  // even number of bytes
  int volume = 64;                // 0 to 64
  int loopStart = 0;              // bytes, even
  int loopLength = 0;             // bytes, even; 0 plays the sample once
};

struct ModCell {
  int sample = 0;  // 0 = none, else 1 to 31
  int period = 0;  // 0 = no note
  int effect = 0;
  int param = 0;
};

using ModRow = std::array<ModCell, CHANNELS>;
using ModPattern = std::array<ModRow, ROWS>;

struct Module {
  std::string title;
  std::vector<ModSample> samples;  // sample 1 first
  std::vector<ModPattern> patterns;
  std::vector<int> order;  // pattern numbers in play order
};

struct EncodedModule {
  std::vector<std::uint8_t> bytes;    // empty when there are problems
  std::vector<std::string> problems;  // why the module cannot be written
};

// Lays the module out byte for byte, or says everything that keeps it from being a well-formed file.
EncodedModule encodeModule(const Module& module);

}  // namespace composer
