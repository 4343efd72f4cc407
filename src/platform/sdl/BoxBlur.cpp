#include "platform/sdl/BoxBlur.h"

#include <algorithm>
#include <cmath>

namespace trackplay::platform {

namespace {

// Weights of a box of width `size` centred on a pixel: 1 within `reach`, `edge` one step further out.
struct Box {
  int reach = 0;
  double edge = 0;
  double total = 1;
};

Box boxOf(double size) {
  const double half = (size - 1) / 2;
  Box box;
  box.reach = static_cast<int>(std::floor(half));
  box.edge = half - box.reach;
  box.total = 2 * box.reach + 1 + 2 * box.edge;
  return box;
}

// One pass along a line of `count` pixels that lie `stride` bytes apart; pixels beyond the ends count as
// transparent, so edges fade out as they do when a drawing is blurred on its own layer.
void blurLine(uint8_t* line, int count, int stride, const Box& box, std::vector<double>& scratch) {
  scratch.assign(static_cast<size_t>(count) * 4, 0.0);
  const auto tap = [&](int from, int to, double weight) {
    if (from < 0 || from >= count) return;
    for (int ch = 0; ch < 4; ++ch) scratch[to * 4 + ch] += weight * line[from * stride + ch];
  };
  for (int i = 0; i < count; ++i) {
    for (int k = -box.reach; k <= box.reach; ++k) tap(i + k, i, 1.0);
    if (box.edge > 0) {
      tap(i - box.reach - 1, i, box.edge);
      tap(i + box.reach + 1, i, box.edge);
    }
  }
  for (int i = 0; i < count; ++i) {
    for (int ch = 0; ch < 4; ++ch) {
      line[i * stride + ch] =
          static_cast<uint8_t>(std::clamp(std::lround(scratch[i * 4 + ch] / box.total), 0L, 255L));
    }
  }
}

}  // namespace

void boxBlur(std::vector<uint8_t>& pixels, int width, int height, double sizeX, double sizeY, int passes) {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height * 4) return;
  std::vector<double> scratch;
  for (int pass = 0; pass < std::max(passes, 1); ++pass) {
    if (sizeX > 1) {
      const Box box = boxOf(sizeX);
      for (int y = 0; y < height; ++y)
        blurLine(&pixels[static_cast<size_t>(y) * width * 4], width, 4, box, scratch);
    }
    if (sizeY > 1) {
      const Box box = boxOf(sizeY);
      for (int x = 0; x < width; ++x)
        blurLine(&pixels[static_cast<size_t>(x) * 4], height, width * 4, box, scratch);
    }
  }
}

void unpremultiply(std::vector<uint8_t>& pixels) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const int a = pixels[i + 3];
    if (a == 0 || a == 255) continue;
    for (int ch = 0; ch < 3; ++ch)
      pixels[i + ch] = static_cast<uint8_t>(std::min(255, pixels[i + ch] * 255 / a));
  }
}

}  // namespace trackplay::platform
