#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "Instruments.h"
#include "Module.h"

// The text score (its format is described in README.md and at the top of assets/musica.score) and its parser.
namespace composer {

constexpr int BAR_ROWS = 16;

struct Instrument {
  std::string name;
  Voice voice = Voice::Pulse;
  int volume = 64;
  int note = 0;  // what the instrument's own name plays when it stands for a note
};

// A written effect. Held effects (arpeggio, vibrato, fade) repeat on every row of their note.
struct Effect {
  int command = 0;
  int param = 0;
  bool held = false;
  bool present = false;
};

enum class StepKind { Note, Hold, Silence };

struct Step {
  StepKind kind = StepKind::Hold;
  int note = 0;        // 0 = C-1 to 35 = B-3
  int instrument = 0;  // index into Score::instruments
  Effect effect;
  int rows = 1;
};

struct Phrase {
  std::string name;
  std::vector<Step> steps;
  int rows = 0;
};

struct Pattern {
  std::string name;
  std::array<std::vector<int>, CHANNELS> phrases;  // indices into Score::phrases, played one after another
};

struct Score {
  std::string title;
  int speed = 6;
  std::array<std::string, CHANNELS> channels;
  std::vector<Instrument> instruments;
  std::vector<Phrase> phrases;
  std::vector<Pattern> patterns;
  std::vector<int> order;  // indices into patterns
};

struct ScoreError {
  int line = 0;
  std::string message;
};

struct ParsedScore {
  Score score;
  std::vector<ScoreError> errors;  // in line order; the score is usable only when this is empty
};

ParsedScore parseScore(std::string_view text);

}  // namespace composer
