#pragma once

#include <string>

namespace trackplay {

// Song records shared by the Amiga replayers; each replayer may derive its own from them.
struct AmigaSample {
  std::string name;
  int length = 0;   // bytes to play from pointer
  int loop = 0;     // loop start in bytes, relative to the sample start
  int repeat = 0;   // loop length in bytes
  int volume = 0;   // 0 to 64
  int pointer = 0;  // offset of the first byte in chip memory
  int loopPtr = 0;  // offset in chip memory where the loop starts
};

struct AmigaRow {
  int note = 0;
  int sample = 0;
  int effect = 0;
  int param = 0;
};

struct AmigaStep {
  int pattern = 0;
  int transpose = 0;
};

}  // namespace trackplay
