#pragma once

#include <cstdint>
#include <vector>

namespace trackplay {

// Finds the moment a song with an order list starts to repeat itself: it notes every row played,
// per order position, since the song started, and a row played a second time means the song has looped.
// Hook: reset() in initialize(); where a row ends and play moves on, rewind(row) if a pattern loop
// jumps back, then `if (songLoop.arrive(position, row)) mixer->complete(1);` for the row read next.
// A song whose way on depends on more than its place (a jump that counts its passes) folds that state
// into the row it notes, with a table of as many rows per position as place and state take together.
class SongLoop {
 public:
  static constexpr int POSITIONS = 256;
  static constexpr int ROWS = 256;

  // A table for `positions` order positions of `rows` rows each.
  explicit SongLoop(int positions = POSITIONS, int rows = ROWS);

  // Forgets every row and notes the song's first one, row `first` of order position 0.
  void reset(int first = 0);

  // Play moves on to `row` of order position `position`. True when the song has played that row
  // before: it has looped, and the notes start over from this row, so each further pass is found once.
  // Positions and rows outside the table are never taken for a loop.
  bool arrive(int position, int row);

  // A pattern loop jumps back to `row` of the position played last: the rows from there to the last
  // one are played again within one pass of the song, so they are not yet a repeat of it.
  void rewind(int row);

 private:
  static constexpr int WORD_BITS = 64;

  bool within(int position, int row) const;
  uint64_t& word(int position, int row);
  static uint64_t bit(int row) { return uint64_t{1} << (row % WORD_BITS); }

  int positions;
  int rows;
  int wordsPerPosition;
  std::vector<uint64_t> played;
  int lastPosition = 0;
  int lastRow = 0;
};

}  // namespace trackplay
