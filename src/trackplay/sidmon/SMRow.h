#pragma once

#include "trackplay/core/AmigaRecords.h"

namespace trackplay {

// A pattern event of both SidMon formats: a cell that lasts its own number of row ticks.
struct SMRow : AmigaRow {
  int speed = 0;  // the event lasts speed + 1 row ticks
};

}  // namespace trackplay
