/*
 * Makes the shared generator on first use, seeded from the clock's tick count.
 */
#include "platform/app/Random.h"

#include <chrono>

namespace trackplay::platform {

Random& sharedRandom() {
  static Random shared(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return shared;
}

}  // namespace trackplay::platform
