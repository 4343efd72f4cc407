#pragma once

#include <stdexcept>

namespace trackplay {

// Raised by the archive reader for an archive it cannot read. The codes are fixed; callers may test them.
class ZipError : public std::runtime_error {
 public:
  enum Code {
    UNKNOWN_FORMAT = 1,
    UNEXPECTED_END = 2,
    ENCRYPTED = 3,
    UNSUPPORTED_METHOD = 4,
  };

  explicit ZipError(Code code) : std::runtime_error(messageFor(code)), value(code) {}
  int code() const { return value; }

 private:
  static const char* messageFor(Code code) {
    switch (code) {
      case UNKNOWN_FORMAT:
        return "The archive is either in unknown format or damaged.";
      case UNEXPECTED_END:
        return "Unexpected end of archive.";
      case ENCRYPTED:
        return "Encrypted archive not supported.";
      case UNSUPPORTED_METHOD:
        return "Compression method not supported.";
    }
    return "Unknown archive error.";
  }

  Code value;
};

}  // namespace trackplay
