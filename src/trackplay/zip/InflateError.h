/*
 * Pairs each decoding failure with a number for code() and an English text for what(), both set at
 * construction from one Code.
 */
#pragma once

#include <stdexcept>

namespace trackplay {

// Raised by the inflate decoder for a malformed or oversized DEFLATE stream. The codes are fixed.
class InflateError : public std::runtime_error {
 public:
  enum Code {
    // Covers block type 3, for which inflate keeps its result of -1, and a block whose bits
    // matched no code.
    INVALID_BLOCK = 1,
    UNTERMINATED = 2,
    // Raised for length symbols 286 and 287, which the fixed code can yield: 286 - 257 = 29 is
    // past the last LENG index, 28.
    INVALID_CODE = 3,
    DISTANCE_TOO_FAR = 4,
    STORED_LENGTH = 5,
    TOO_MANY_CODES = 6,
    CODE_LENGTHS_INCOMPLETE = 7,
    REPEAT_WITHOUT_FIRST = 8,
    REPEAT_TOO_LONG = 9,
    INVALID_LITERAL_LENGTHS = 10,
    INVALID_DISTANCE_LENGTHS = 11,
    OUTPUT_TOO_LARGE = 12,
  };

  // The base is built before value is set, so messageFor is static and works from its argument
  // alone.
  explicit InflateError(Code code) : std::runtime_error(messageFor(code)), value(code) {}
  int code() const { return value; }

 private:
  static const char* messageFor(Code code) {
    switch (code) {
      case INVALID_BLOCK:
        return "Invalid block type.";
      case UNTERMINATED:
        return "Available inflate data did not terminate.";
      case INVALID_CODE:
        return "Invalid literal/length or distance code.";
      case DISTANCE_TOO_FAR:
        return "Distance is too far back.";
      case STORED_LENGTH:
        return "Stored block length did not match one's complement.";
      case TOO_MANY_CODES:
        return "Too many length or distance codes.";
      case CODE_LENGTHS_INCOMPLETE:
        return "Code lengths codes incomplete.";
      case REPEAT_WITHOUT_FIRST:
        return "Repeat lengths with no first length.";
      case REPEAT_TOO_LONG:
        return "Repeat more than specified lengths.";
      case INVALID_LITERAL_LENGTHS:
        return "Invalid literal/length code lengths.";
      case INVALID_DISTANCE_LENGTHS:
        return "Invalid distance code lengths.";
      case OUTPUT_TOO_LARGE:
        return "Inflated data exceeds the output limit.";
    }
    // Reached only when a number cast to Code matches no enumerator; with no default label,
    // compilers can warn about a new code without a text.
    return "Unknown inflate error.";
  }

  Code value;
};

}  // namespace trackplay
