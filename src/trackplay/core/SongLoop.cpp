/*
 * Keeps one bit per row and order position: arrive() reports a loop when the bit is already set,
 * so rewind() must clear a pattern loop's rows before arrive() notes its first.
 */
#include "trackplay/core/SongLoop.h"

#include <algorithm>
#include <cstddef>

namespace trackplay {

// Words per position round up, so positions never share a word: 65 rows take two.
SongLoop::SongLoop(int positionCount, int rowCount)
    : positions(std::max(positionCount, 1)),
      rows(std::max(rowCount, 1)),
      wordsPerPosition((rows + WORD_BITS - 1) / WORD_BITS),
      played(static_cast<size_t>(positions) * static_cast<size_t>(wordsPerPosition)) {}

bool SongLoop::within(int position, int row) const {
  return position >= 0 && position < positions && row >= 0 && row < rows;
}

// Does not check its indices; callers test within() first.
uint64_t& SongLoop::word(int position, int row) {
  return played[static_cast<size_t>(position) * static_cast<size_t>(wordsPerPosition) +
                static_cast<size_t>(row / WORD_BITS)];
}

void SongLoop::reset(int first) {
  std::fill(played.begin(), played.end(), 0);
  lastPosition = 0;
  lastRow = first;
  if (within(0, first)) word(0, first) = bit(first);
}

bool SongLoop::arrive(int position, int row) {
  if (!within(position, row)) return false;
  const bool looped = (word(position, row) & bit(row)) != 0;
  // Wiped before this row's bit is set, so the new pass starts with it noted.
  if (looped) std::fill(played.begin(), played.end(), 0);
  word(position, row) |= bit(row);
  lastPosition = position;
  lastRow = row;
  return looped;
}

void SongLoop::rewind(int row) {
  // Includes lastRow itself; a row beyond it clears nothing.
  for (int r = std::max(row, 0); r <= lastRow; ++r)
    if (within(lastPosition, r)) word(lastPosition, r) &= ~bit(r);
}

}  // namespace trackplay
