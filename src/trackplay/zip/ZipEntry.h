#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace trackplay {

// One file of an archive as its central directory describes it.
struct ZipEntry {
  // The stored bytes, taken as UTF-8 but not validated, so name.size() is the length the header gave.
  std::string name;
  std::optional<std::vector<uint8_t>> extra;
  int version = 0;
  int flag = 0;
  int method = 0;
  uint32_t time = 0;  // MS-DOS time in the low 16 bits, date in the high 16 bits
  uint32_t crc = 0;
  uint32_t compressed = 0;
  uint32_t size = 0;
  uint32_t offset = 0;  // of the local file header

  // The modification time as a local calendar date; tm_isdst is left to the C library to work out.
  std::tm date() const;
  bool isDirectory() const { return !name.empty() && name.back() == '/'; }
};

}  // namespace trackplay
