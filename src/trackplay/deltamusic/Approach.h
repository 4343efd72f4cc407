#pragma once

namespace trackplay {

// One portamento step of both Delta Music formats: from moves towards to by speed, never past it.
inline int approach(int from, int to, int speed) {
  if (from < to) return from + speed < to ? from + speed : to;
  return from - speed > to ? from - speed : to;
}

}  // namespace trackplay
