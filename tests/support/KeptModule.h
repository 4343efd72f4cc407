#pragma once

// The modules that tests build show a rule in a few rows; other players can render them too. With
// TRACKPLAY_KEEP_MODULES naming a folder, each one handed to keepModule is also written there, so the
// renders of the tracker's own replay code can be set beside ours.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace trackplay::testing {

inline void keepModule(const std::string& name, const std::vector<uint8_t>& bytes) {
  const char* folder = std::getenv("TRACKPLAY_KEEP_MODULES");
  if (!folder || !*folder) return;
  std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace trackplay::testing
