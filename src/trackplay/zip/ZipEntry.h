#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace trackplay {

// One file of an archive as its central directory describes it.
struct ZipEntry {
  std::string name;  // the stored bytes, kept as UTF-8 (not validated)
  std::optional<std::vector<uint8_t>> extra;
  int version = 0;
  int flag = 0;
  int method = 0;
  uint32_t time = 0;  // MS-DOS time in the low 16 bits, date in the high 16 bits
  uint32_t crc = 0;
  uint32_t compressed = 0;
  uint32_t size = 0;
  uint32_t offset = 0;  // of the local file header
  // Length in bytes of the name as the central header counted it; the data start depends on it.
  int nameLength = 0;

  // The modification time as a local calendar date; tm_isdst is left to the C library to work out.
  std::tm date() const;
  bool isDirectory() const { return !name.empty() && name.back() == '/'; }
};

}  // namespace trackplay
