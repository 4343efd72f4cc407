#pragma once

#include <cstdint>
#include <vector>

namespace trackplay::cli {

// The header of a stereo WAV file of frames frames at rate: 16-bit PCM (44 bytes), or 32-bit floats
// (WAVE_FORMAT_IEEE_FLOAT, with the extended format chunk and the fact chunk that format asks for).
std::vector<uint8_t> wavHeader(uint32_t frames, int rate, bool floats);

// Bytes a frame takes in the file.
inline int wavFrameBytes(bool floats) { return floats ? 8 : 4; }

}  // namespace trackplay::cli
