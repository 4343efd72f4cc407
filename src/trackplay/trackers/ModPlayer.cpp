/*
 * Moves the song to its next row, or to the next order position at a pattern's end or a pending
 * jump.
 */
#include "trackplay/trackers/ModPlayer.h"

namespace trackplay {

void ModPlayer::moveOn(int row, int nextRow) {
  if (row >= 256 || jumpFlag) {
    row = nextRow;
    jumpFlag = 0;
    // A jump to position 0 left 127 here, which wraps to 0.
    trackPos = (trackPos + 1) & 127;
    if (trackPos == length) {
      trackPos = restart;
      amiga->complete(1);
    }
  }
  patternPos = row;
}

}  // namespace trackplay
