#pragma once

#include <cstdint>
#include <vector>

namespace trackplay::platform {

// Blurs premultiplied RGBA pixels (4 bytes each, rows of `width`) in place with a box `sizeX` pixels wide
// and `sizeY` high, repeated `passes` times. Sizes need not be whole: the two outermost taps of the box
// get the fractional weight, so the blur grows smoothly as an animation changes it. Sizes of 1 or less
// leave that direction untouched.
void boxBlur(std::vector<uint8_t>& pixels, int width, int height, double sizeX, double sizeY, int passes);

// Turns premultiplied pixels back into straight alpha, as texture blending expects.
void unpremultiply(std::vector<uint8_t>& pixels);

}  // namespace trackplay::platform
