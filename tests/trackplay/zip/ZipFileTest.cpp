/*
 * Checks ZipFile on archives from fixture files, on archives assembled in memory, and through
 * PTPlayer, which loads zipped modules. ArchiveWriter fills the local part and the central
 * directory side by side as entries are added, and finish joins them with an end record whose
 * fields a test can falsify. Tests then open the result and uncompress entries, or call errorCode,
 * which does both and returns the code of the expected exception. Many damaged archives are made
 * by patching bytes at offsets counted from the fixed header sizes, so a change in ArchiveWriter's
 * layout moves those offsets too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ZlibPeer.h"
#include "trackplay/trackers/PTPlayer.h"
#include "trackplay/zip/ZipFile.h"

namespace trackplay {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// ---- Archives made by other tools ----

ByteStream fixture(const std::string& name) {
  ByteStream stream;
  // An EXPECT, because the fatal ASSERT macros can be used only in functions returning void.
  EXPECT_TRUE(stream.readFile(std::string(TRACKPLAY_SOURCE_DIR) + "/tests/trackplay/zip/fixtures/" + name));
  return stream;
}

struct ExpectedEntry {
  std::string name;
  int method;
};

struct Fixture {
  const char* file;
  std::vector<ExpectedEntry> entries;
};

// Entries are listed in the order of the central directory, since the test compares them by index.
// Method 0 is stored and 8 is deflated.
const std::vector<Fixture> FIXTURES = {
    {"zip-stored.zip", {{"wave.bin", 0}, {"notes.txt", 0}}},
    {"zip-deflated.zip", {{"notes.txt", 8}, {"wave.bin", 8}, {"songs/", 0}}},
    {"python.zip", {{"notes.txt", 8}, {"forma de onda \u00f1 \u266a.bin", 0}, {"empty.txt", 0}}},
};

TEST(ZipFileFixtures, EveryEntryUnpacksToItsRecordedSizeAndCrc) {
  for (const Fixture& f : FIXTURES) {
    SCOPED_TRACE(f.file);
    ByteStream archive = fixture(f.file);
    // Starts from the wrong byte order to show that the constructor sets the caller's own stream
    // to little endian.
    archive.endian = Endian::Big;
    ZipFile zip(archive);
    EXPECT_EQ(archive.endian, Endian::Little);
    // Fatal, because the loop indexes both lists up to the expected size.
    ASSERT_EQ(zip.entries.size(), f.entries.size());
    for (size_t i = 0; i < f.entries.size(); ++i) {
      const ZipEntry& entry = zip.entries[i];
      SCOPED_TRACE(entry.name);
      EXPECT_EQ(entry.name, f.entries[i].name);
      EXPECT_EQ(entry.method, f.entries[i].method);
      EXPECT_EQ(entry.isDirectory(), entry.name == "songs/");
      const std::optional<ByteStream> data = zip.uncompress(&entry);
      ASSERT_TRUE(data.has_value());
      EXPECT_EQ(data->position(), 0);
      EXPECT_EQ(data->endian, Endian::Little);
      EXPECT_EQ(data->data.size(), entry.size);
      // The CRC is compared here by the test with the value the archive recorded, which makes it
      // an independent check of the unpacked bytes.
      EXPECT_EQ(test::crc32Of(data->data), entry.crc);
      if (entry.name == "notes.txt") {
        EXPECT_EQ(std::string(data->data.begin(), data->data.begin() + 21), "0000 pattern pattern\n");
      }
    }
  }
}

TEST(ZipFileFixtures, FirstEntryAndEntryDetails) {
  ByteStream archive = fixture("python.zip");
  const ByteStream first = ZipFile::firstEntry(archive);
  EXPECT_EQ(first.length(), 6891);
  EXPECT_EQ(first.endian, Endian::Little);

  // Opens the same stream again after firstEntry has read from it, so opening must not depend on
  // where the position was left.
  ZipFile zip(archive);
  const ZipEntry& wave = zip.entries[1];
  EXPECT_EQ(wave.name.size(), 24u);  // 21 characters, two of them multi-byte
  // Bit 11 marks the name as UTF-8.
  EXPECT_EQ(wave.flag & 0x800, 0x800);
  EXPECT_EQ(wave.version, 20);
  EXPECT_EQ(wave.compressed, 512u);
  EXPECT_FALSE(wave.extra.has_value());
  const std::tm date = wave.date();
  EXPECT_EQ(date.tm_year + 1900, 2024);
  // tm_mon counts from 0, so 2 is March.
  EXPECT_EQ(date.tm_mon, 2);
  EXPECT_EQ(date.tm_mday, 15);
  EXPECT_EQ(date.tm_hour, 13);
  EXPECT_EQ(date.tm_min, 45);
  EXPECT_EQ(date.tm_sec, 30);
  // The DOS date has no field for the weekday, so date() has to work it out.
  EXPECT_EQ(date.tm_wday, 5);  // a Friday
}

// ---- Archives made in code ----

struct EntrySpec {
  std::string name;
  Bytes payload;  // as stored in the archive
  // Merely a label written to the headers: add does not compress, so for method 8 the payload must
  // already be deflated.
  int method = 0;
  int flag = 0;
  Bytes localExtra = {};
  Bytes centralExtra = {};
  std::string fileComment = {};
  uint32_t time = 0x58705DAF;  // 2024-03-16 11:45:30
};

// Writes local headers and data as entries are added, then the central directory and the end record.
class ArchiveWriter {
 public:
  ArchiveWriter& add(const EntrySpec& e) {
    // Taken before anything is written, so it points at this entry's local signature, where the
    // central header must lead.
    const uint32_t offset = static_cast<uint32_t>(files.length());
    files.writeInt(0x04034B50);
    sharedFields(files, e);
    // The extra length follows the shared fields, then come name, extra field and data. This makes
    // the local header 30 bytes long before the name.
    files.writeShort(static_cast<int>(e.localExtra.size()));
    files.writeString(e.name);
    files.writeBytes(e.localExtra.data(), static_cast<int>(e.localExtra.size()));
    files.writeBytes(e.payload.data(), static_cast<int>(e.payload.size()));

    central.writeInt(0x02014B50);
    central.writeShort(20);  // version made by
    // In the central header the shared fields start two bytes later, after the version made by.
    // The fixed part is 46 bytes, with the compressed size at 20 and the three variable lengths at
    // 28, 30 and 32.
    sharedFields(central, e);
    central.writeShort(static_cast<int>(e.centralExtra.size()));
    central.writeShort(static_cast<int>(e.fileComment.size()));
    central.writeShort(0);  // disk number start
    central.writeShort(0);  // internal attributes
    central.writeInt(0);    // external attributes
    central.writeInt(offset);
    central.writeString(e.name);
    central.writeBytes(e.centralExtra.data(), static_cast<int>(e.centralExtra.size()));
    central.writeString(e.fileComment);
    ++count;
    return *this;
  }

  // The finished archive; `centralOffset` and `entryCount` override what the end record says.
  ByteStream finish(const Bytes& comment = {}, std::optional<uint32_t> centralOffset = {},
                    std::optional<int> entryCount = {}) const {
    // Works on a copy, so a test can call finish several times on one writer with different end
    // records.
    ByteStream archive = files;
    // Read before the directory is appended, so by default it is where the directory begins.
    const uint32_t offset = centralOffset.value_or(static_cast<uint32_t>(archive.length()));
    archive.writeBytes(central.data.data(), central.length());
    writeEndRecord(archive, entryCount.value_or(count), offset, comment);
    archive.position(0);
    return archive;
  }

  // Static so that a test can write a record without any entries. Without a comment it takes 22
  // bytes, the smallest archive there is.
  static void writeEndRecord(ByteStream& archive, int entries, uint32_t offset, const Bytes& comment = {}) {
    archive.writeInt(0x06054B50);
    archive.writeShort(0);  // disk numbers
    archive.writeShort(0);
    archive.writeShort(entries);
    archive.writeShort(entries);
    // Left at 0 even when there are entries, so the archives here open only if the reader does
    // without this size.
    archive.writeInt(0);  // central directory size
    archive.writeInt(offset);
    archive.writeShort(static_cast<int>(comment.size()));
    archive.writeBytes(comment.data(), static_cast<int>(comment.size()));
  }

 private:
  // The fields local and central headers share, from "version needed" to the name length.
  static void sharedFields(ByteStream& s, const EntrySpec& e) {
    s.writeShort(20);
    s.writeShort(e.flag);
    s.writeShort(e.method);
    s.writeInt(e.time);
    s.writeInt(0);  // CRC-32: never checked
    // The compressed size is the payload's size as given, whatever the method.
    s.writeInt(static_cast<uint32_t>(e.payload.size()));
    s.writeInt(0);  // uncompressed size: never used
    s.writeShort(static_cast<int>(e.name.size()));
  }

  // Kept apart from the directory because all local entries must come before the first central
  // header.
  ByteStream files{{}, Endian::Little};
  ByteStream central{{}, Endian::Little};
  int count = 0;
};

ByteStream endRecordAlone(const Bytes& trailing = {}) {
  ByteStream archive({}, Endian::Little);
  ArchiveWriter::writeEndRecord(archive, 0, 0);
  archive.writeBytes(trailing.data(), static_cast<int>(trailing.size()));
  return archive;
}

// Takes the archive by value, since ZipFile changes the stream it is given and callers pass const
// cases. With the default index it only opens the archive. Exceptions other than Error pass
// through and fail the test.
template <typename Error>
int errorCode(ByteStream archive, int entryToUncompress = -1) {
  try {
    ZipFile zip(archive);
    if (entryToUncompress >= 0) zip.uncompress(&zip.entries.at(entryToUncompress));
  } catch (const Error& e) {
    return e.code();
  }
  return 0;
}

const Bytes MODULE = bytesOf("M.K. a module's bytes, twice: M.K. a module's bytes");

TEST(ZipFile, EndRecordIsFoundOverTheWholeCommentSpanAndNoFurther) {
  ByteStream alone = endRecordAlone();
  EXPECT_TRUE(ZipFile(alone).entries.empty());

  ArchiveWriter writer;
  writer.add({"song.mod", MODULE});
  // 65535 is the largest comment a 16-bit length can state, so the record lies as far from the end
  // as the format permits.
  ByteStream longest = writer.finish(Bytes(65535, 'c'));
  ZipFile zip(longest);
  ASSERT_EQ(zip.entries.size(), 1u);
  EXPECT_EQ(zip.uncompress(&zip.entries[0])->data, MODULE);

  ByteStream tooFar = writer.finish(Bytes(65535, 'c'));
  // One more byte puts the record beyond that span, and the search must give up although the
  // record is intact.
  tooFar.data.push_back('c');
  EXPECT_EQ(errorCode<ZipError>(tooFar), ZipError::UNKNOWN_FORMAT);
}

TEST(ZipFile, EndRecordNearestTheEndWinsWhenTheCommentHoldsOne) {
  ArchiveWriter writer;
  writer.add({"song.mod", MODULE});
  // A complete end record with zero entries serves as the comment. An empty entry list therefore
  // shows that the search runs backwards from the end and stops at this one.
  ByteStream decoy({}, Endian::Little);
  ArchiveWriter::writeEndRecord(decoy, 0, 0);
  ByteStream archive = writer.finish(decoy.data);
  EXPECT_TRUE(ZipFile(archive).entries.empty());
}

TEST(ZipFile, ArchiveErrors) {
  struct Case {
    const char* what;
    ByteStream archive;
    int code;
  };
  ArchiveWriter two;
  // Flag bit 0 marks an entry as encrypted. Opening alone must fail, even though the first entry
  // is readable.
  two.add({"song.mod", MODULE}).add({"b", MODULE, 0, 0x0001});
  ByteStream badSignature = ArchiveWriter().add({"song.mod", MODULE}).finish();
  // Skips the 30-byte local header, the 8 bytes of "song.mod" and the data, then flips the lowest
  // byte of the central signature.
  badSignature.data[MODULE.size() + 30 + 8] ^= 0xFF;  // the central header just after the data
  // 21 bytes is one short of an end record. 0x50 is the first byte of the end signature, so those
  // buffers start a match at every position and complete none.
  const Case cases[] = {
      {"empty buffer", ByteStream(), ZipError::UNKNOWN_FORMAT},
      {"21 bytes", ByteStream(Bytes(21, 0x50)), ZipError::UNKNOWN_FORMAT},
      {"a module, not an archive", ByteStream(Bytes(2000, 0x50)), ZipError::UNKNOWN_FORMAT},
      {"central header without its signature", badSignature, ZipError::UNEXPECTED_END},
      {"central header with an empty name", ArchiveWriter().add({"", MODULE}).finish(),
       ZipError::UNEXPECTED_END},
      {"encrypted second entry", two.finish(), ZipError::ENCRYPTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorCode<ZipError>(c.archive), c.code);
  }
}

TEST(ZipFile, UnsupportedMethodFailsOnlyWhenUncompressed) {
  for (const int method : {12, 14, 9}) {
    ByteStream archive = ArchiveWriter().add({"song.mod", MODULE, method}).finish();
    ZipFile zip(archive);
    EXPECT_EQ(zip.entries[0].method, method);
    // The archive opened and listed its entry just above, so the error here comes from the
    // uncompress call.
    EXPECT_EQ(errorCode<ZipError>(archive, 0), ZipError::UNSUPPORTED_METHOD);
  }
}

TEST(ZipFile, ErrorsCarryTheirMessages) {
  EXPECT_STREQ(ZipError(ZipError::UNKNOWN_FORMAT).what(),
               "The archive is either in unknown format or damaged.");
  EXPECT_STREQ(ZipError(ZipError::UNEXPECTED_END).what(), "Unexpected end of archive.");
  EXPECT_STREQ(ZipError(ZipError::ENCRYPTED).what(), "Encrypted archive not supported.");
  EXPECT_STREQ(ZipError(ZipError::UNSUPPORTED_METHOD).what(), "Compression method not supported.");
}

TEST(ZipFile, ReadsPastTheEndRaiseEndOfData) {
  ArchiveWriter writer;
  writer.add({"song.mod", MODULE, 0, 0, {}, {1, 2, 3}, "a comment"});
  const ByteStream whole = writer.finish();
  // Start of the central header: 30 bytes of local header, 8 of name, then the data.
  const int central = static_cast<int>(30 + 8 + MODULE.size());
  // In the second case a second header would start at the 22-byte end record, too short for the 46
  // bytes of a central header.
  std::vector<std::pair<const char*, ByteStream>> cases = {
      {"central directory offset past the end", writer.finish({}, 0xFFFFFFF0u)},
      {"more entries than the directory holds", writer.finish({}, {}, 2)},
  };
  for (const auto& [what, field] : {std::pair{"name", 28}, {"extra field", 30}, {"file comment", 32}}) {
    ByteStream archive = whole;
    // Both bytes at 0xFF claim a length of 65535, far more than the archive holds.
    archive.data[central + field] = 0xFF;
    archive.data[central + field + 1] = 0xFF;
    cases.emplace_back(what, archive);
  }
  for (auto& [what, archive] : cases) {
    SCOPED_TRACE(what);
    EXPECT_THROW(ZipFile zip(archive), EndOfDataError);
  }

  ArchiveWriter far;
  far.add({"song.mod", MODULE});
  ByteStream pastData = far.finish();
  // Claim more compressed bytes than the archive holds, in the central header only.
  pastData.data[MODULE.size() + 30 + 8 + 20] = 0xFF;
  // Offsets 20 and 23 are the lowest and highest byte of the compressed size, which becomes
  // 0x7F0000FF. Opening still succeeds; the size matters once the entry is uncompressed.
  pastData.data[MODULE.size() + 30 + 8 + 23] = 0x7F;
  ZipFile zip(pastData);
  EXPECT_THROW(zip.uncompress(&zip.entries[0]), EndOfDataError);
  // uncompress goes by the entry it is handed, so an altered copy is enough to send it past the
  // end.
  ZipEntry elsewhere = zip.entries[0];
  elsewhere.offset = 0xFFFFFFFFu;
  EXPECT_THROW(zip.uncompress(&elsewhere), EndOfDataError);
}

TEST(ZipFile, EntriesAreReadFromTheirOwnLocalHeaders) {
  const Bytes second = bytesOf("second entry");
  const Bytes deflated = test::deflateRaw(MODULE);
  ArchiveWriter writer;
  // The extra fields differ between local and central headers: 5 bytes against none, then 1
  // against 4. Finding the data with the central lengths would start at the wrong byte.
  writer.add({"first.txt", bytesOf("first entry"), 0, 0, {9, 9, 9, 9, 9}, {}})
      .add({"\u00f1and\u00fa \u266a.mod", second, 0, 0, {7}, {1, 2, 3, 4}, "comment"})
      .add({"third.mod", deflated, 8, 0x0008, {}, {}});
  ByteStream archive = writer.finish(bytesOf("archive comment"));
  ZipFile zip(archive);
  ASSERT_EQ(zip.entries.size(), 3u);
  EXPECT_EQ(zip.uncompress(&zip.entries[0])->data, bytesOf("first entry"));
  EXPECT_EQ(zip.entries[1].name, "\u00f1and\u00fa \u266a.mod");
  EXPECT_EQ(zip.entries[1].extra, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(zip.uncompress(&zip.entries[1])->data, second);
  EXPECT_EQ(zip.uncompress(&zip.entries[2])->data, MODULE);
  // A null entry gives no value instead of an exception.
  EXPECT_FALSE(zip.uncompress(nullptr).has_value());
}

TEST(ZipFile, EmptyEntries) {
  ByteStream stored = ArchiveWriter().add({"empty", {}}).finish();
  ZipFile zip(stored);
  EXPECT_EQ(zip.uncompress(&zip.entries[0])->length(), 0);
  EXPECT_EQ(ZipFile::firstEntry(stored).length(), 0);

  // Stored data may be empty, but an empty payload is no DEFLATE stream, and the decoder's own
  // error comes through ZipFile unchanged.
  EXPECT_EQ(errorCode<InflateError>(ArchiveWriter().add({"empty", {}, 8}).finish(), 0),
            InflateError::UNTERMINATED);

  ByteStream noEntries = endRecordAlone();
  // An archive without entries and one whose first entry is empty both give a stream of length 0,
  // so callers cannot tell them apart by it.
  EXPECT_EQ(ZipFile::firstEntry(noEntries).length(), 0);
}

TEST(ZipFile, OutputLimitReachesTheDecoder) {
  ByteStream archive = ArchiveWriter().add({"song.mod", test::deflateRaw(Bytes(5000, 0))}).finish();
  ZipFile zip(archive);
  // The archive says stored, as EntrySpec defaults to 0. Changing the entry in memory is enough,
  // because uncompress follows the entry's method.
  zip.entries[0].method = 8;
  EXPECT_EQ(zip.outputLimit, Inflater::DEFAULT_OUTPUT_LIMIT);
  EXPECT_EQ(zip.uncompress(&zip.entries[0])->length(), 5000);
  // One byte less than the entry needs. The new limit applies to the next call without reopening
  // the archive.
  zip.outputLimit = 4999;
  try {
    zip.uncompress(&zip.entries[0]);
    FAIL() << "no error";
  } catch (const InflateError& e) {
    EXPECT_EQ(e.code(), InflateError::OUTPUT_TOO_LARGE);
  }
}

TEST(ZipFile, DateFollowsTheDosFields) {
  ZipEntry entry;
  // Years count from 1980, so 44 is 2024. Seconds are kept in units of two, so 29 is 58. Month 12
  // comes out as tm_mon 11.
  entry.time = (44u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  const std::tm date = entry.date();
  EXPECT_EQ(date.tm_year + 1900, 2024);
  EXPECT_EQ(date.tm_mon, 11);
  EXPECT_EQ(date.tm_mday, 31);
  EXPECT_EQ(date.tm_hour, 23);
  EXPECT_EQ(date.tm_min, 59);
  EXPECT_EQ(date.tm_sec, 58);
}

// ---- Zipped modules through the player ----

TEST(ZippedModules, LoadLikeTheirPlainSelves) {
  const std::filesystem::path corpus = std::filesystem::path(TRACKPLAY_CORPUS_DIR) / "mod";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  ByteStream module;
  ASSERT_TRUE(module.readFile((corpus / "tecnoballz_high-score.mod").string()));
  PTPlayer plain;
  // A nonzero version means the plain module loaded. Without it the comparisons below could agree
  // on a failure.
  ASSERT_NE(plain.load(module), 0);

  for (const int method : {0, 8}) {
    SCOPED_TRACE(method);
    const Bytes payload = method == 8 ? test::deflateRaw(module.data, {9}) : module.data;
    // The empty second entry shows that the module is taken from the first one.
    ByteStream archive =
        ArchiveWriter().add({"high-score.mod", payload, method}).add({"readme", {}}).finish();
    PTPlayer zipped;
    EXPECT_EQ(zipped.load(archive), plain.version);
    EXPECT_EQ(zipped.title, plain.title);
    EXPECT_EQ(zipped.length, plain.length);
  }
}

TEST(ZippedModules, AnEmptyFirstEntryLoadsNothing) {
  PTPlayer player;
  ByteStream archive = ArchiveWriter().add({"empty.mod", {}}).add({"song.mod", MODULE}).finish();
  // The playable bytes sit in the second entry, but the player does not go on to look for them.
  EXPECT_EQ(player.load(archive), 0);
  ByteStream damaged = ArchiveWriter().add({"song.mod", MODULE}).finish();
  // Dropping the last byte leaves 21 bytes of the end record, so it is no longer found. The player
  // then throws instead of returning 0.
  damaged.data.resize(damaged.data.size() - 1);
  EXPECT_THROW(player.load(damaged), ZipError);
}

}  // namespace
}  // namespace trackplay
