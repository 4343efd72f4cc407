#pragma once

#include <array>
#include <cstdint>

namespace trackplay {

// Finds the moment a song with an order list starts to repeat itself: it notes every row played,
// per order position, since the song started, and a row played a second time means the song has looped.
// Hook: reset() in initialize(); where a row ends and play moves on, rewind(row) if a pattern loop
// jumps back, then `if (songLoop.arrive(position, row)) mixer->complete(1);` for the row read next.
class SongLoop {
 public:
  static constexpr int POSITIONS = 256;
  static constexpr int ROWS = 256;

  // Forgets every row and notes the song's first one, row 0 of order position 0.
  void reset();

  // Play moves on to `row` of order position `position`. True when the song has played that row
  // before: it has looped, and the notes start over from this row, so each further pass is found once.
  // Positions and rows outside the table are never taken for a loop.
  bool arrive(int position, int row);

  // A pattern loop jumps back to `row` of the position played last: the rows from there to the last
  // one are played again within one pass of the song, so they are not yet a repeat of it.
  void rewind(int row);

 private:
  static constexpr int WORD_BITS = 64;
  using Rows = std::array<uint64_t, ROWS / WORD_BITS>;

  std::array<Rows, POSITIONS> played{};
  int lastPosition = 0;
  int lastRow = 0;
};

}  // namespace trackplay
