// Format detection: guards, tags, reuse, ZIP input and the release of what nobody recognises.
#include <gtest/gtest.h>

#include "ModuleBuilder.h"
#include "ZipBuilder.h"
#include "trackplay/FileLoader.h"
#include "trackplay/fasttracker/F2Player.h"
#include "trackplay/trackers/PTPlayer.h"

namespace trackplay {
namespace {

using testing::ModSample;
using testing::ModuleBuilder;

// A module of the 31-sample family; the finetune makes an "M.K." one ProTracker's alone.
ByteStream protracker(int effect = 0, const char* tag = "M.K.", int finetune = 1) {
  ModuleBuilder b(1, tag);
  b.sample(1, ModSample{.words = 100, .finetune = finetune});
  // Effect 15 gets 0x7D, which is 125: ProTracker takes parameters from 0x20 up as a tempo and
  // lower ones as a speed. The other effects carry 0x40.
  b.cell(0, 0, 0, 428, 1, effect, effect == 15 ? 0x7D : 0x40);
  return b.build();
}

// A 15-sample module: title, one named sample, one pattern with a note.
ByteStream soundtracker() {
  ByteStream s;
  s.endian = Endian::Big;
  s.writeString("st song");
  // The title has 7 characters, so the padding starts at 7 to fill its 20 bytes.
  for (int i = 7; i < 20; ++i) s.writeByte(0);
  // Each sample header takes 22 + 2 + 1 + 1 + 2 + 2 = 30 bytes. Lengths count 16-bit words, so 500
  // here stands for the 1000 data bytes written at the end.
  for (int i = 0; i < 15; ++i) {
    const std::string name = i == 0 ? "piano" : "";
    s.writeString(name);
    for (size_t k = name.size(); k < 22; ++k) s.writeByte(0);
    s.writeShort(i == 0 ? 500 : 0);
    s.writeByte(0);
    s.writeByte(64);
    s.writeShort(0);
    s.writeShort(1);
  }
  s.writeByte(1);
  s.writeByte(120);
  for (int i = 0; i < 128; ++i) s.writeByte(0);
  // One pattern is 64 rows of 4 channels, hence 256 cells of 4 bytes. 0x01AC1000 holds period
  // 0x1AC (428) and sample 1 with no effect.
  for (int i = 0; i < 256; ++i) s.writeInt(i == 0 ? 0x01AC1000 : 0);
  for (int i = 0; i < 1000; ++i) s.writeByte(i & 0x3F);
  s.position(0);
  return s;
}

// A minimal XM: header with the tracker name, one pattern of one row, no instruments.
ByteStream xm(const std::string& trackerName) {
  ByteStream s({}, Endian::Little);
  s.writeString("Extended Module: ");
  std::string title = "xm song";
  title.resize(20, '\0');
  s.writeString(title);
  s.writeByte(0x1A);
  std::string name = trackerName;
  // The name field is 20 bytes wide. Shorter names are filled with zeros, not spaces, and
  // detection tells the two apart.
  name.resize(20, '\0');
  s.writeString(name);
  s.writeShort(0x0104);
  // The size counts its own field: 4 bytes, eight shorts and the 256-byte order table make 276.
  s.writeInt(276);  // header size from here
  s.writeShort(1);  // song length
  s.writeShort(0);  // restart
  s.writeShort(2);  // channels
  s.writeShort(1);  // patterns
  s.writeShort(0);  // instruments
  s.writeShort(1);  // linear frequencies
  s.writeShort(6);
  s.writeShort(125);
  for (int i = 0; i < 256; ++i) s.writeByte(0);
  s.writeInt(9);    // pattern header length
  s.writeByte(0);   // packing
  s.writeShort(1);  // rows
  s.writeShort(2);  // packed size
  // In a packed pattern 0x80 announces a cell with no fields, so two of these bytes fill one row
  // of two channels.
  s.writeByte(0x80);
  s.writeByte(0x80);
  // Everything up to here is 60 + 276 + 9 + 2 = 347 bytes; the padding brings it to 363.
  for (int i = 0; i < 16; ++i) s.writeByte(0);  // the loader wants 360 bytes at least
  s.position(0);
  return s;
}

TEST(FileLoader, NamesTheFormatFromBaseAndVersion) {
  struct Case {
    const char* name;
    ByteStream bytes;
    const char* tracker;
  };
  // The tag alone does not decide. M.K. moves between three trackers with its finetune and
  // effects, while FLT4 stays SoundTracker 2.3 even with a finetune.
  const Case cases[] = {
      {"plain M.K.", protracker(), "ProTracker 1.0"},
      {"M.K. without finetune", protracker(0, "M.K.", 0), "SoundTracker 2.3"},
      {"FLT4 with a finetune", protracker(0, "FLT4"), "SoundTracker 2.3"},
      {"M.K. with tone portamento", protracker(3, "M.K.", 0), "NoiseTracker 1.0"},
      {"FEST", protracker(0, "FEST"), "His Master's NoiseTracker"},
      {"M&K!", protracker(0, "M&K!"), "His Master's NoiseTracker"},
      {"no tag, 15 samples", soundtracker(), "Ultimate SoundTracker"},
      {"M!K!", protracker(0, "M!K!"), "ProTracker 1.0"},
      {"tempo command", protracker(15), "ProTracker 1.1/2.1"},
      {"8xx", protracker(8), "ProTracker 1.2/2.0"},
      {"FastTracker", xm("FastTracker v2.00   "), "FastTracker II"},
      {"Sk@le", xm("Sk@le Tracker"), "Sk@leTracker"},
      {"MadTracker", xm("MadTracker 2.0"), "MadTracker 2.0"},
      {"MilkyTracker of old", xm("MilkyTracker        "), "MilkyTracker"},
      {"MilkyTracker 1.04", xm("MilkyTracker 1.04.00"), "MilkyTracker"},
      {"OpenMPT", xm("OpenMPT 1.29.12.00"), "OpenMPT"},
  };
  // Each case is copied because load may change the stream it is given. A new loader per case
  // keeps an earlier replayer from affecting the result.
  for (Case c : cases) {
    FileLoader loader;
    EXPECT_TRUE(loader.load(c.bytes)) << c.name;
    EXPECT_EQ(loader.tracker(), c.tracker) << c.name;
  }
}

// Only the five writers of the name table are named for themselves; any other writer's XM is played
// and named as FastTracker II's, with the writer's own text beside it.
TEST(FileLoader, OtherWritersOfXmAreNamedBesideFastTrackerII) {
  const struct {
    const char* field;
    const char* tracker;
    const char* writer;
  } cases[] = {
      {"FastTracker v2.00   ", "FastTracker II", ""},
      {"OpenMPT 1.29.12.00", "OpenMPT", ""},
      {"FastTracker v2.00  ", "FastTracker II", "FastTracker v2.00"},
      {"Sk@le Tracker!", "FastTracker II", "Sk@le Tracker!"},
      {"MadTracker 2.01", "FastTracker II", "MadTracker 2.01"},
      {"DigiBooster Pro 2.21", "FastTracker II", "DigiBooster Pro 2.21"},
      {"", "FastTracker II", ""},
  };
  for (const auto& c : cases) {
    ByteStream bytes = xm(c.field);
    FileLoader loader;
    EXPECT_TRUE(loader.load(bytes)) << c.field;
    EXPECT_EQ(loader.tracker(), c.tracker) << c.field;
    EXPECT_EQ(loader.writer(), c.writer) << c.field;
  }
  ByteStream mod = protracker();
  FileLoader loader;
  ASSERT_TRUE(loader.load(mod));
  EXPECT_EQ(loader.writer(), "");
}

// Without the signature, with a format version FastTracker II does not read, or with a header that
// ends beyond the file, the data are no XM, whatever the tracker-name field says; nothing else takes
// these bytes either.
TEST(FileLoader, DeclinesWhatIsNoXm) {
  const auto patched = [](int offset, std::vector<uint8_t> bytes) {
    ByteStream s = xm("FastTracker v2.00   ");
    for (size_t i = 0; i < bytes.size(); ++i) s.data[static_cast<size_t>(offset) + i] = bytes[i];
    return s;
  };
  const struct {
    const char* name;
    ByteStream bytes;
  } cases[] = {
      {"lower-case signature", patched(9, {'m'})},
      {"format 0x0101", patched(58, {0x01, 0x01})},
      {"format 0x0105", patched(58, {0x05, 0x01})},
      {"header beyond the end", patched(60, {0x00, 0x10, 0x00, 0x00})},
  };
  for (const auto& c : cases) {
    ByteStream bytes = c.bytes;
    FileLoader loader;
    EXPECT_FALSE(loader.load(bytes)) << c.name;
  }
}

TEST(FileLoader, LengthGuardOfTheModuleFamily) {
  for (auto [trim, found] : {std::pair{0, true}, std::pair{1, false}}) {
    ModuleBuilder b(1);
    // 21 words are 42 bytes, on top of a 1084-byte header and a 1024-byte pattern. This is the
    // shortest length accepted; 2149 bytes are refused.
    b.sample(1, ModSample{.words = 21});  // 2150 bytes in all
    ByteStream bytes = b.build();
    bytes.data.resize(bytes.data.size() - static_cast<size_t>(trim));
    FileLoader loader;
    EXPECT_EQ(loader.load(bytes) != nullptr, found) << bytes.length();
  }
}

TEST(FileLoader, ReusesItsReplayerForTheSameFormat) {
  FileLoader loader;
  ByteStream first = protracker();
  auto player = loader.load(first);
  ByteStream second = protracker(8);
  // The same object comes back, yet the name must follow the second module, so the version has to
  // be detected anew on reuse.
  EXPECT_EQ(loader.load(second), player);
  EXPECT_EQ(loader.tracker(), "ProTracker 1.2/2.0");
  EXPECT_EQ(player->hardware->player, player.get());

  ByteStream other = xm("FastTracker v2.00   ");
  auto xmPlayer = loader.load(other);
  EXPECT_NE(xmPlayer, player);
  EXPECT_EQ(loader.tracker(), "FastTracker II");
}

TEST(FileLoader, NeverReusesASoundTrackerReplayer) {
  FileLoader loader;
  ByteStream first = soundtracker();
  auto player = loader.load(first);
  // Without this stop, a failed first load would leave null here, and the comparison below would
  // pass for the wrong reason.
  ASSERT_TRUE(player);
  ByteStream second = soundtracker();
  // The first replayer is still held by player, so a new one cannot turn up at the same address.
  EXPECT_NE(loader.load(second), player);
  EXPECT_EQ(loader.tracker(), "Ultimate SoundTracker");
}

TEST(FileLoader, TrackerFollowsForcedVersions) {
  FileLoader loader;
  ByteStream bytes = protracker();
  auto player = loader.load(bytes);
  // Forcing happens after load, so tracker() has to look at the replayer's present version and not
  // at a name kept from detection.
  player->force(3);
  EXPECT_EQ(loader.tracker(), "ProTracker 1.2/2.0");
}

TEST(FileLoader, ZippedModuleIsNamedLikeThePlainOne) {
  ByteStream zip = testing::storedZip(protracker(8));
  FileLoader loader;
  auto player = loader.load(zip);
  ASSERT_TRUE(player);
  EXPECT_EQ(loader.tracker(), "ProTracker 1.2/2.0");
  EXPECT_GT(zip.length(), 0) << "the caller's archive is left alone";
}

TEST(FileLoader, UnrecognisedInputIsReleased) {
  ByteStream junk(std::vector<uint8_t>(5000, 0x41));
  FileLoader loader;
  ByteStream good = protracker();
  // A successful load comes first so that the checks below prove the old replayer, name and index
  // are dropped, not just never set.
  loader.load(good);
  EXPECT_EQ(loader.load(junk), nullptr);
  EXPECT_EQ(junk.length(), 0);
  EXPECT_EQ(loader.tracker(), "");
  EXPECT_EQ(loader.player, nullptr);
  EXPECT_EQ(loader.index, 0);
}

TEST(FileLoader, TooShortForTheSignatureIsEndOfData) {
  // Two bytes cannot hold a signature. The stream's exception reaches the caller here, whereas
  // longer unknown input gives a null result.
  ByteStream tiny({1, 2});
  FileLoader loader;
  EXPECT_THROW(loader.load(tiny), EndOfDataError);
}

}  // namespace
}  // namespace trackplay
