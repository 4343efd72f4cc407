#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trackplay::cli {

// Where a render goes. A regular file (or a new one) is written beside itself as OUT.part and renamed
// over OUT only once complete, so a failed or interrupted render never leaves a partial file. A
// device, a pipe or "-" (standard output) cannot be renamed over and is written directly. Every
// failure is one line with the system's reason.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens path for writing; refuses a directory, a terminal and any of the inputs.
  bool open(const std::string& path, const std::vector<std::string>& inputs, std::string& error);
  // Whether the output is written directly (and so cannot be rewound to mend its header).
  bool isDirect() const { return direct; }
  bool write(const uint8_t* data, size_t size, std::string& error);
  // Writes header over the start of a regular file, closes it and renames it over the target.
  bool finish(const std::vector<uint8_t>& header, std::string& error);
  // Removes an unfinished regular file.
  void abandon();
  // Bytes written so far.
  long long size() const { return written; }

 private:
  bool fail(const std::string& what, std::string& error);
  bool openDirect(int descriptor, std::string& error);
  // A regular file, written as file.part beside it.
  bool openBeside(const std::string& file, std::string& error);

  std::string target;
  std::string partial;  // empty when written directly
  int fd = -1;
  bool direct = false;
  long long written = 0;
};

}  // namespace trackplay::cli
