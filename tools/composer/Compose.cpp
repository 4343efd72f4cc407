#include "Compose.h"

#include <algorithm>

namespace composer {
namespace {

constexpr int DEFAULT_SPEED = 6;
constexpr int TICKS_PER_SECOND = 50;
constexpr int SET_VOLUME = 0xC;
constexpr int SET_SPEED = 0xF;

// Rows past the pattern's end are dropped: the parser refuses such scores, but a caller may compose one
// that it did not check.
void writeStep(const Step& step, int firstRow, ModPattern& pattern, int channel) {
  for (int row = firstRow; row < std::min(firstRow + step.rows, ROWS); ++row) {
    ModCell& cell = pattern[row][channel];
    const bool first = row == firstRow;
    if (first && step.kind == StepKind::Note) {
      cell.sample = step.instrument + 1;
      cell.period = PERIODS[step.note];
    }
    if (first && step.kind == StepKind::Silence) cell.effect = SET_VOLUME;
    if (step.effect.present && (first || step.effect.held)) {
      cell.effect = step.effect.command;
      cell.param = step.effect.param;
    }
  }
}

ModPattern composePattern(const Score& score, const Pattern& source) {
  ModPattern pattern{};
  for (int channel = 0; channel < CHANNELS; ++channel) {
    int row = 0;
    for (int phraseIndex : source.phrases[channel]) {
      for (const Step& step : score.phrases[phraseIndex].steps) {
        writeStep(step, row, pattern, channel);
        row += step.rows;
      }
    }
  }
  return pattern;
}

// The speed is set on the first row the song plays, in a channel that has no effect there (the parser
// makes sure there is one).
void placeSpeed(int speed, ModRow& row) {
  if (speed == DEFAULT_SPEED) return;
  const auto free =
      std::find_if(row.begin(), row.end(), [](const ModCell& c) { return c.effect == 0 && c.param == 0; });
  if (free == row.end()) return;
  free->effect = SET_SPEED;
  free->param = speed;
}

}  // namespace

Module compose(const Score& score) {
  Module module;
  module.title = score.title;
  for (const Instrument& instrument : score.instruments) {
    module.samples.push_back(synthesise(instrument.voice, instrument.name, instrument.volume));
  }
  std::vector<int> numbers(score.patterns.size(), -1);
  for (int source : score.order) {
    if (numbers[source] < 0) {
      numbers[source] = static_cast<int>(module.patterns.size());
      module.patterns.push_back(composePattern(score, score.patterns[source]));
    }
    module.order.push_back(numbers[source]);
  }
  if (!module.order.empty()) placeSpeed(score.speed, module.patterns[module.order[0]][0]);
  return module;
}

double playingSeconds(const Module& module) {
  int speed = DEFAULT_SPEED;
  long ticks = 0;
  for (int number : module.order) {
    for (const ModRow& row : module.patterns.at(number)) {
      for (const ModCell& cell : row) {
        if (cell.effect == SET_SPEED && cell.param > 0 && cell.param < 32) speed = cell.param;
      }
      ticks += speed;
    }
  }
  return static_cast<double>(ticks) / TICKS_PER_SECOND;
}

}  // namespace composer
