#pragma once

#include <string>

#include "trackplay/core/ByteStream.h"

namespace trackplay::testing {

// Writes text into a field of size bytes, as module files hold their names: cut to the field, the
// rest zero.
inline void writeText(ByteStream& out, const std::string& text, int size) {
  for (int i = 0; i < size; ++i)
    out.writeByte(i < static_cast<int>(text.size()) ? text[static_cast<size_t>(i)] : 0);
}

}  // namespace trackplay::testing
