#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace trackplay {

// One canonical Huffman code, kept as the number of codes of each length and the symbols in code order.
// Decoding walks it bit by bit (see Inflater), so no lookup tables are built.
class Huffman {
 public:
  static constexpr int MAX_BITS = 15;

  // Room for a code of up to `symbols` symbols.
  explicit Huffman(int symbols) : symbol(symbols) {}

  // Builds the code from one length per symbol (0 = no code); n must not exceed the size given at
  // construction. Returns 0 for a complete code (or one with no codes at all), a negative value for an
  // over-subscribed one and a positive value for an incomplete one.
  int construct(const int* lengths, int n);

  // count[len]: symbols whose code is len bits long; count[0] counts those without a code.
  std::array<int, MAX_BITS + 1> count{};
  // The coded symbols ordered by code length, then by value.
  std::vector<int> symbol;
};

}  // namespace trackplay
