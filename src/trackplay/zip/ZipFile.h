#pragma once

#include <optional>
#include <vector>

#include "trackplay/core/ByteStream.h"
#include "trackplay/zip/Inflater.h"
#include "trackplay/zip/ZipEntry.h"
#include "trackplay/zip/ZipError.h"

namespace trackplay {

// Reads a single-disk, unencrypted archive held whole in memory and unpacks its stored and deflated entries.
class ZipFile {
 public:
  static constexpr Endian ENDIAN = Endian::Little;
  // The first four bytes of an archive (a local file header), read as a little-endian word.
  static constexpr uint32_t LOCAL_HEADER_SIGNATURE = 0x04034B50;

  // Whether the buffer begins with a local file header, the mark of an archive to unpack before loading.
  static bool isArchive(const ByteStream& stream) {
    const auto& d = stream.data;
    return d.size() >= 4 && (uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 |
                             uint32_t(d[3]) << 24) == LOCAL_HEADER_SIGNATURE;
  }

  // Switches the stream to little-endian (it stays so) and reads the central directory.
  // Throws ZipError (unknown format, unexpected end, encrypted) and EndOfDataError.
  explicit ZipFile(ByteStream& stream);

  std::vector<ZipEntry> entries;
  ByteStream& stream;
  // Most bytes one deflated entry may inflate to (see Inflater::outputLimit).
  int outputLimit = Inflater::DEFAULT_OUTPUT_LIMIT;

  // The entry's data in a new little-endian stream at position 0; nullopt when entry is null.
  // Throws ZipError for an unsupported method, InflateError and EndOfDataError.
  std::optional<ByteStream> uncompress(const ZipEntry* entry);

  // The uncompressed first entry of an archive, or an empty stream when the archive has no entries
  // or the entry is empty. Used by CorePlayer::load and the format detector.
  static ByteStream firstEntry(ByteStream& archive);
};

}  // namespace trackplay
