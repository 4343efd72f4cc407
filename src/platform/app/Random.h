#pragma once

#include <cstdint>
#include <random>

namespace trackplay::platform {

// Uniform random numbers in [0, 1) from a seedable generator, so runs driven by a script repeat exactly.
class Random {
 public:
  explicit Random(uint64_t seed = 1) : engine(seed) {}
  void seed(uint64_t value) { engine.seed(value); }
  // 53 random bits scaled to [0, 1): never 1, unlike some library distributions at their rounding edge.
  double next() { return static_cast<double>(engine() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 engine;
};

// The generator the game draws from; seeded from the clock unless the program seeds it.
Random& sharedRandom();
inline double uniformRandom() { return sharedRandom().next(); }

}  // namespace trackplay::platform
