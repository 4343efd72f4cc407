/*
 * Keeps one bit per row of each order position, so that meeting a set bit again reveals a loop.
 */
#include "trackplay/core/SongLoop.h"

#include <cstddef>

namespace trackplay {

namespace {
constexpr bool within(int value, int size) { return value >= 0 && value < size; }
}  // namespace

void SongLoop::reset() {
  played = {};
  lastPosition = lastRow = 0;
  played[0][0] = 1;
}

bool SongLoop::arrive(int position, int row) {
  if (!within(position, POSITIONS) || !within(row, ROWS)) return false;
  Rows& rows = played[static_cast<std::size_t>(position)];
  // Row 130 is bit 2 of word 2.
  uint64_t& word = rows[static_cast<std::size_t>(row / WORD_BITS)];
  const uint64_t bit = uint64_t{1} << (row % WORD_BITS);
  const bool looped = (word & bit) != 0;
  // Clearing works in place, so word still refers to this row's entry and the next line notes the
  // row anew.
  if (looped) played = {};
  word |= bit;
  lastPosition = position;
  lastRow = row;
  return looped;
}

void SongLoop::rewind(int row) {
  if (row < 0) row = 0;
  Rows& rows = played[static_cast<std::size_t>(lastPosition)];
  for (int r = row; r <= lastRow; ++r)
    rows[static_cast<std::size_t>(r / WORD_BITS)] &= ~(uint64_t{1} << (r % WORD_BITS));
}

}  // namespace trackplay
