#pragma once

#include <array>
#include <memory>
#include <string>

#include "trackplay/core/Amiga.h"
#include "trackplay/core/ByteStream.h"
#include "trackplay/core/CorePlayer.h"
#include "trackplay/core/Soundblaster.h"

namespace trackplay {

// The front door of the library: finds the replayer that accepts a module (plain or the first entry of
// a ZIP archive) and returns it loaded and ready to play.
class FileLoader {
 public:
  // Base indices of the formats in TRACKERS; a format's name is TRACKERS[base + version].
  static constexpr int SOUNDTRACKER = 0;
  static constexpr int NOISETRACKER = 4;
  static constexpr int PROTRACKER = 9;
  static constexpr int HISMASTER = 12;
  static constexpr int SOUNDFX = 13;
  static constexpr int BPSOUNDMON = 17;
  static constexpr int DELTAMUSIC = 20;
  static constexpr int DIGITALMUG = 22;
  static constexpr int FUTURECOMP = 24;
  static constexpr int SIDMON = 26;
  static constexpr int FASTTRACKER = 28;

  static const std::array<const char*, 34> TRACKERS;

  FileLoader();

  // The loaded replayer, or null when no format accepts the data (the stream is then emptied).
  std::shared_ptr<CorePlayer> load(ByteStream& stream);

  // What the first bytes of a file of fileLength bytes say, without loading anything: the base index of
  // the first format whose tag they hold (-1: none), whether a tag lies beyond the bytes given, and
  // whether a format without a tag would be offered the file.
  struct HeaderMatch {
    int base = -1;
    bool needMore = false;
    bool untaggedFits = false;
  };
  static HeaderMatch matchHeader(ByteStream& header, long long fileLength);

  // The name of the format of the last replayer returned; empty when there is none.
  std::string tracker() const;

  std::shared_ptr<CorePlayer> player;
  int index = 0;
  std::shared_ptr<Amiga> amiga;
  std::shared_ptr<Soundblaster> mixer;

 private:
  std::shared_ptr<CorePlayer> probe(ByteStream& stream);
};

}  // namespace trackplay
