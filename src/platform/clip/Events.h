#pragma once

#include "platform/clip/Geometry.h"

namespace trackplay::platform {

class Clip;

enum class PointerEventType { Tap, Press, Release, RollOver, RollOut };

struct PointerEvent {
  PointerEventType type = PointerEventType::Tap;
  Point stagePosition;
  Clip* target = nullptr;         // the deepest clip under the pointer (none on the bare stage)
  Clip* currentTarget = nullptr;  // the clip whose listener runs (none for stage listeners)
};

struct KeyEvent {
  int code = 0;       // the window system's key code (0 when injected by name only)
  bool back = false;  // the device's Back key (Escape on desktops)
};

}  // namespace trackplay::platform
