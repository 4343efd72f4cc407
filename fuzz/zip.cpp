// Feeds arbitrary bytes to the archive reader as an archive and unpacks what it lists.
#include <cstddef>
#include <cstdint>

#include "trackplay/zip/ZipFile.h"

namespace {

// Enough entries to cover directories with mixed methods without spending the run on one input.
constexpr size_t ENTRIES_UNPACKED = 4;
// The default bound is tested elsewhere; a lower one keeps each input quick.
constexpr int OUTPUT_LIMIT = 16 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trackplay;
  ByteStream archive(std::vector<uint8_t>(data, data + size));
  try {
    ZipFile zip(archive);
    zip.outputLimit = OUTPUT_LIMIT;
    for (size_t i = 0; i < zip.entries.size() && i < ENTRIES_UNPACKED; ++i) {
      const ZipEntry& entry = zip.entries[i];
      entry.isDirectory();
      try {
        zip.uncompress(&entry);
      } catch (const ZipError&) {
      } catch (const InflateError&) {
      } catch (const EndOfDataError&) {
      }
    }
    if (!zip.entries.empty()) zip.entries[0].date();
  } catch (const ZipError&) {
  } catch (const EndOfDataError&) {
  }
  return 0;
}
