#include "trackplay/zip/ZipFile.h"

#include <algorithm>
#include <cstdint>

#include "trackplay/zip/Inflater.h"

namespace trackplay {

namespace {

constexpr uint32_t END_SIGNATURE = 0x06054B50;
constexpr uint32_t CENTRAL_SIGNATURE = 0x02014B50;
constexpr int END_RECORD_SIZE = 22;
constexpr int CENTRAL_HEADER_SIZE = 46;
constexpr int LOCAL_HEADER_SIZE = 30;
// The end record may be followed by a comment of up to 65 535 bytes.
constexpr int END_SEARCH_SPAN = 65536;

constexpr int METHOD_STORED = 0;
constexpr int METHOD_DEFLATED = 8;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16; }

// Archive offsets are unsigned 32-bit; one past the end still makes the next read fail as it should.
void seek(ByteStream& stream, uint64_t offset) {
  stream.position(static_cast<int>(std::min<uint64_t>(offset, stream.length())));
}

void skip(ByteStream& stream, int n) {
  if (n > stream.bytesAvailable()) throw EndOfDataError();
  stream.position(stream.position() + n);
}

std::vector<uint8_t> readVector(ByteStream& stream, uint32_t n) {
  // Checked first so that a damaged size cannot make us allocate gigabytes.
  if (n > static_cast<uint32_t>(stream.bytesAvailable())) throw EndOfDataError();
  std::vector<uint8_t> bytes(n);
  stream.readBytes(bytes.data(), static_cast<int>(n));
  return bytes;
}

// Searches backwards from the last place the record fits, over at most END_SEARCH_SPAN positions, so
// the occurrence nearest the end wins when a comment happens to hold the signature too.
int findEndRecord(const ByteStream& stream) {
  const int start = stream.length() - END_RECORD_SIZE;
  if (start < 0) throw ZipError(ZipError::UNKNOWN_FORMAT);
  const int floor = std::max(start - END_SEARCH_SPAN, 0);
  const uint8_t* bytes = stream.data.data();
  for (int p = start; p > floor || p == start; --p) {
    if (bytes[p] == 0x50 && u32(bytes + p) == END_SIGNATURE) return p;
  }
  throw ZipError(ZipError::UNKNOWN_FORMAT);
}

ZipEntry readCentralHeader(ByteStream& stream) {
  uint8_t header[CENTRAL_HEADER_SIZE];
  stream.readBytes(header, CENTRAL_HEADER_SIZE);
  const int nameLength = u16(header + 28);
  if (u32(header) != CENTRAL_SIGNATURE || nameLength == 0) throw ZipError(ZipError::UNEXPECTED_END);

  ZipEntry entry;
  const std::vector<uint8_t> name = readVector(stream, nameLength);
  entry.name.assign(name.begin(), name.end());
  if (const int extraLength = u16(header + 30); extraLength > 0)
    entry.extra = readVector(stream, extraLength);
  skip(stream, u16(header + 32));

  entry.version = u16(header + 6);
  entry.flag = u16(header + 8);
  if (entry.flag & 1) throw ZipError(ZipError::ENCRYPTED);
  entry.method = u16(header + 10);
  entry.time = u32(header + 12);
  entry.crc = u32(header + 16);
  entry.compressed = u32(header + 20);
  entry.size = u32(header + 24);
  entry.offset = u32(header + 42);
  return entry;
}

}  // namespace

ZipFile::ZipFile(ByteStream& archive) : stream(archive) {
  stream.endian = ENDIAN;
  const int end = findEndRecord(stream);
  const uint8_t* record = stream.data.data() + end;
  entries.resize(u16(record + 10));
  seek(stream, u32(record + 16));
  for (ZipEntry& entry : entries) entry = readCentralHeader(stream);
}

std::optional<ByteStream> ZipFile::uncompress(const ZipEntry* entry) {
  if (!entry) return std::nullopt;
  seek(stream, uint64_t{entry->offset} + 28);
  const int localExtraLength = stream.readUnsignedShort();
  seek(stream, uint64_t{entry->offset} + LOCAL_HEADER_SIZE + entry->name.size() + localExtraLength);
  ByteStream data(readVector(stream, entry->compressed), ENDIAN);

  switch (entry->method) {
    case METHOD_STORED:
      return data;
    case METHOD_DEFLATED: {
      Inflater inflater;
      inflater.outputLimit = outputLimit;
      inflater.input(std::move(data));
      inflater.inflate();
      return std::move(inflater.output);
    }
    default:
      throw ZipError(ZipError::UNSUPPORTED_METHOD);
  }
}

ByteStream ZipFile::firstEntry(ByteStream& archive) {
  ZipFile zip(archive);
  if (zip.entries.empty()) return ByteStream({}, ENDIAN);
  return *zip.uncompress(&zip.entries[0]);
}

}  // namespace trackplay
