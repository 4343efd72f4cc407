#include "platform/clip/Listeners.h"

namespace trackplay::platform {

// One counter for every list, so that an id names one listener wherever it was added.
ListenerId nextListenerId() {
  static ListenerId last = 0;
  return ++last;
}

}  // namespace trackplay::platform
