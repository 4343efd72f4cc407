#include "trackplay/zip/Huffman.h"

namespace trackplay {

int Huffman::construct(const int* lengths, int n) {
  count.fill(0);
  for (int i = 0; i < n; ++i) ++count[lengths[i]];
  if (count[0] == n) return 0;

  // Each length doubles the codes available; the ones used at that length are taken away.
  int left = 1;
  for (int len = 1; len <= MAX_BITS; ++len) {
    left = left * 2 - count[len];
    if (left < 0) return left;
  }

  std::array<int, MAX_BITS + 1> offsets{};
  for (int len = 1; len < MAX_BITS; ++len) offsets[len + 1] = offsets[len] + count[len];
  for (int i = 0; i < n; ++i) {
    if (lengths[i] != 0) symbol[offsets[lengths[i]]++] = i;
  }
  return left;
}

}  // namespace trackplay
