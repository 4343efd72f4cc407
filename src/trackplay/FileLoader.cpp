/*
 * Recognises a tracker module, creates the replayer that accepts it and names the format. Loading
 * unpacks a zip archive if there is one, offers the bytes to the replayer kept from last time, and
 * otherwise walks an ordered table of tag tests until some replayer's own load succeeds. The
 * accepted replayer and its base index are kept together, and the format name comes from that base
 * plus the version the replayer reports. Header matching walks the same table on a file's first
 * bytes alone, without creating a replayer.
 */
#include "trackplay/FileLoader.h"

#include "trackplay/deltamusic/D1Player.h"
#include "trackplay/deltamusic/D2Player.h"
#include "trackplay/digitalmugician/DMPlayer.h"
#include "trackplay/fasttracker/F2Player.h"
#include "trackplay/futurecomposer/FCPlayer.h"
#include "trackplay/sidmon/S1Player.h"
#include "trackplay/sidmon/S2Player.h"
#include "trackplay/soundfx/FXPlayer.h"
#include "trackplay/soundmon/BPPlayer.h"
#include "trackplay/trackers/HMPlayer.h"
#include "trackplay/trackers/MKPlayer.h"
#include "trackplay/trackers/PTPlayer.h"
#include "trackplay/trackers/STPlayer.h"
#include "trackplay/zip/ZipFile.h"

namespace trackplay {

// The order matters: an entry is found by adding a replayer's version to its row's base index, so
// an insertion in the middle shifts every later name away from its base.
const std::array<const char*, 34> FileLoader::TRACKERS = {
    "Unknown Format",
    "Ultimate SoundTracker",
    "D.O.C. SoundTracker 9",
    "Master SoundTracker",
    "D.O.C. SoundTracker 2.0/2.2",
    "SoundTracker 2.3",
    "SoundTracker 2.4",
    "NoiseTracker 1.0",
    "NoiseTracker 1.1",
    "NoiseTracker 2.0",
    "ProTracker 1.0",
    "ProTracker 1.1/2.1",
    "ProTracker 1.2/2.0",
    "His Master's NoiseTracker",
    "SoundFX 1.0/1.7",
    "SoundFX 1.8",
    "SoundFX 1.945",
    "SoundFX 1.994/2.0",
    "BP SoundMon V1",
    "BP SoundMon V2",
    "BP SoundMon V3",
    "Delta Music 1.0",
    "Delta Music 2.0",
    "Digital Mugician",
    "Digital Mugician 7 Voices",
    "Future Composer 1.0/1.3",
    "Future Composer 1.4",
    "SidMon 1.0",
    "SidMon 2.0",
    "FastTracker II",
    "Sk@leTracker",
    "MadTracker 2.0",
    "MilkyTracker",
    "OpenMPT",
};

namespace {

// Moves the stream's read position and does not put it back.
std::string textAt(ByteStream& stream, int offset, int size) {
  stream.position(offset);
  return stream.readString(size);
}

bool tagIs(ByteStream& s, int offset, std::initializer_list<const char*> tags) {
  const std::string tag = textAt(s, offset, 4);
  for (const char* t : tags)
    if (tag == t) return true;
  return false;
}

// One step of the probe sequence: a guard on the length ("above minLength"), a tag test and the bytes
// from the start it reads (0: the format has no tag, its loader alone decides), the replayer to try and
// the base index of its names.
struct Probe {
  // A file of exactly this length is skipped too. No row has a minLength below its tagEnd, so a
  // tag test never reads past the end of a whole file.
  int minLength;
  // Offset plus length of the furthest tag read: 1080 + 4 = 1084, for example.
  int tagEnd;
  bool (*matches)(ByteStream&);
  std::shared_ptr<CorePlayer> (*make)(FileLoader&);
  int base;
};

template <class Player>
std::shared_ptr<CorePlayer> onAmiga(FileLoader& loader) {
  return std::make_shared<Player>(loader.amiga);
}

template <class Player>
std::shared_ptr<CorePlayer> onPc(FileLoader& loader) {
  return std::make_shared<Player>(loader.mixer);
}

// The probe order. Formats whose files carry no tag come last: their loaders alone decide.
const Probe PROBES[] = {
    // The first 60 bytes tell an XM; its loader checks that the header lies inside the file.
    {336, 60, [](ByteStream& s) { return F2Player::hasSignature(s); }, onPc<F2Player>,
     FileLoader::FASTTRACKER},
    {2149, 1084,
     [](ByteStream& s) {
       // "M.K." also appears in the ProTracker row below, which gets its turn only when this
       // loader rejects the file.
       return tagIs(s, 1080, {"M.K.", "FLT4"});
     },
     onAmiga<MKPlayer>, FileLoader::NOISETRACKER},
    {2149, 1084,
     [](ByteStream& s) {
       return tagIs(s, 1080, {"FEST", "M&K!"});
     },
     onAmiga<HMPlayer>, FileLoader::HISMASTER},
    {2149, 1084,
     [](ByteStream& s) {
       return tagIs(s, 1080, {"M.K.", "M!K!"});
     },
     onAmiga<PTPlayer>, FileLoader::PROTRACKER},
    {1685, 128,
     [](ByteStream& s) {
       return tagIs(s, 60, {"SONG"}) || tagIs(s, 124, {"SONG", "SO31"});
     },
     onAmiga<FXPlayer>, FileLoader::SOUNDFX},
    {4, 4, [](ByteStream& s) { return tagIs(s, 0, {"ALL "}); }, onAmiga<D1Player>, FileLoader::DELTAMUSIC},
    {3018, 3018, [](ByteStream& s) { return tagIs(s, 3014, {".FNL"}); }, onAmiga<D2Player>,
     FileLoader::DELTAMUSIC},
    {30, 29,
     [](ByteStream& s) {
       const std::string tag = textAt(s, 26, 3);
       return tag == "BPS" || tag == "V.2" || tag == "V.3";
     },
     onAmiga<BPPlayer>, FileLoader::BPSOUNDMON},
    {4, 4,
     [](ByteStream& s) {
       return tagIs(s, 0, {"SMOD", "FC14"});
     },
     onAmiga<FCPlayer>, FileLoader::FUTURECOMP},
    {10, 9, [](ByteStream& s) { return textAt(s, 0, 9) == " MUGICIAN"; }, onAmiga<DMPlayer>,
     FileLoader::DIGITALMUG},
    {86, 86, [](ByteStream& s) { return textAt(s, 58, 28) == "SIDMON II - THE MIDI VERSION"; },
     onAmiga<S2Player>, FileLoader::SIDMON},
    {5220, 0, [](ByteStream&) { return true; }, onAmiga<S1Player>, FileLoader::SIDMON},
    {1625, 0, [](ByteStream&) { return true; }, onAmiga<STPlayer>, FileLoader::SOUNDTRACKER},
};

}  // namespace

// Both outputs are created once and handed to each replayer that the probes make.
FileLoader::FileLoader() : amiga(std::make_shared<Amiga>()), mixer(std::make_shared<Soundblaster>()) {}

// Returns the replayer now holding the module, or null. A reused replayer needs no new index,
// since its base is still the one set when it was first accepted.
std::shared_ptr<CorePlayer> FileLoader::load(ByteStream& input) {
  // Zip signatures are stored low byte first.
  input.endian = Endian::Little;
  input.position(0);
  ByteStream* stream = &input;
  ByteStream unzipped;
  if (input.readUnsignedInt() == ZipFile::LOCAL_HEADER_SIGNATURE) {
    unzipped = ZipFile::firstEntry(input);
    if (unzipped.length() == 0) return nullptr;
    stream = &unzipped;
  }

  // A SoundTracker replayer would take almost anything; a new probe decides instead.
  if (player && !dynamic_cast<STPlayer*>(player.get()) && player->load(*stream)) return player;

  if (auto found = probe(*stream)) return found;
  // For a file that was not zipped this is the caller's own stream, so a failed load empties it.
  stream->clear();
  stream->data.shrink_to_fit();
  index = 0;
  player.reset();
  return nullptr;
}

std::shared_ptr<CorePlayer> FileLoader::probe(ByteStream& stream) {
  for (const Probe& row : PROBES) {
    // The length test must come first, as it keeps the tag test inside the data.
    if (stream.length() <= row.minLength || !row.matches(stream)) continue;
    player = row.make(*this);
    if (player->load(stream)) {
      // Set only on success; a matching tag whose loader refuses the file just passes the turn to
      // the next row.
      index = row.base;
      return player;
    }
  }
  return nullptr;
}

std::string FileLoader::writer() const {
  const auto* xm = dynamic_cast<const F2Player*>(player.get());
  // The cast gives null both for another kind of replayer and for no replayer, so either yields an
  // empty string.
  return xm ? xm->writer : std::string();
}

// Judges by length and tag only, so a later load can still refuse the file. It moves the header's
// read position.
FileLoader::HeaderMatch FileLoader::matchHeader(ByteStream& header, long long fileLength) {
  HeaderMatch match;
  for (const Probe& row : PROBES) {
    if (fileLength <= row.minLength) continue;
    if (row.tagEnd == 0) {
      match.untaggedFits = true;
      continue;
    }
    if (header.length() < row.tagEnd) {
      // With 64 bytes of a 5000-byte file, the XM row can be tested but the rows ending at 1084
      // cannot. A later row may still match, so a base can come back with this flag set.
      match.needMore = true;
      continue;
    }
    if (row.matches(header)) {
      match.base = row.base;
      return match;
    }
  }
  return match;
}

std::string FileLoader::tracker() const {
  if (!player) return {};
  const int entry = index + player->version;
  return entry >= 0 && entry < static_cast<int>(TRACKERS.size()) ? TRACKERS[static_cast<size_t>(entry)] : "";
}

}  // namespace trackplay
