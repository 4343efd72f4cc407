/*
 * Each test describes an XM module in memory, has it written out as file bytes, loads those bytes
 * and compares the player's fields with the description. The load result is the writer's version,
 * or 0 for a file that is refused, so it is checked before patterns and instruments are looked at.
 * Some tests patch or cut the bytes between writing and loading, to get files that a description
 * alone does not give. Where loaded fields are not enough, the player runs a few ticks or renders
 * the song, and the sound or the voice's state is compared.
 */
#include "F2Harness.h"

namespace trackplay::test {
namespace {

// Blanks count in the match: "FastTracker v2.00" has 17 characters and is known only with the
// three blanks that fill the 20-character field, while "Sk@le Tracker" is known only without any.
// OpenMPT is found both at the start of the name and after "Saved by ".
TEST(F2Loader, TrackerNames) {
  const struct {
    const char* name;
    int version;
  } cases[] = {
      {"FastTracker v2.00   ", F2Player::FASTTRACKER_20},
      {"FastTracker v2.00  ", 0},  // two blanks only
      {"FastTracker v2.00", 0},
      {"Sk@le Tracker", F2Player::SKALE_TRACKER},
      {"Sk@le Tracker ", 0},
      {"MadTracker 2.0", F2Player::MADTRACKER_20},
      {"MilkyTracker        ", F2Player::MILKYTRACKER},
      {"MilkyTracker 1.04.00", F2Player::MILKYTRACKER},  // what MilkyTracker 1.04 and later write
      {"MilkyTracker", 0},
      {"OpenMPT 1.29.12.00", F2Player::OPENMPT},
      {"Saved by OpenMPT", F2Player::OPENMPT},
      {"DigiBooster Pro 2.21", 0},
      {"rst's SoundTracker", 0},
  };
  // The quotes around the name make trailing blanks visible in a failure message, as some cases
  // differ in nothing else.
  for (const auto& c : cases) EXPECT_EQ(F2Player::trackerVersion(c.name), c.version) << '"' << c.name << '"';
}

// A writer without a version of its own is played as FastTracker II, which reads every writer's files
// alike; its name is kept as the file gives it, without the blanks that pad it.
TEST(F2Loader, AnyWriterPlaysAsFastTrackerII) {
  for (const char* field : {"rst's SoundTracker  ", "FastTracker v2.00", "DigiBooster Pro 2.21", "XMLiTE"}) {
    XmModule module;
    module.tracker = field;
    module.patterns = {rowsOf({{C4, 1, 0, 0, 0}})};
    SteppedPlayer player;
    ASSERT_EQ(player.load(module), F2Player::FASTTRACKER_20) << field;
    // For "rst's SoundTracker  " the last character that is not a blank is at index 17, so the
    // first 18 are expected and the blank inside the name stays.
    EXPECT_EQ(player.writer, std::string(field).substr(0, std::string(field).find_last_not_of(' ') + 1));
    // One tick is enough to start the note on row 0.
    player.run(1);
    EXPECT_TRUE(player.channel().enabled) << field;
  }
  XmModule own;
  SteppedPlayer player;
  ASSERT_EQ(player.load(own), F2Player::FASTTRACKER_20);
  EXPECT_EQ(player.writer, "");
}

TEST(F2Loader, ReadsTheSongHeaderAndTakesCurrentMilkyTrackerFiles) {
  XmModule module;
  module.tracker = "MilkyTracker 1.04.00";
  module.name = "a song";
  module.channels = 3;
  module.speed = 4;
  module.tempo = 150;
  module.restart = 1;
  // The song length is not set by itself: it follows from the two entries here, which also make
  // restart position 1 a valid one.
  module.orders = {0, 0};
  SteppedPlayer player;
  EXPECT_EQ(player.load(module), F2Player::MILKYTRACKER);
  EXPECT_EQ(player.title, "a song");
  EXPECT_EQ(player.channels, 3);
  EXPECT_EQ(player.speed, 4);
  EXPECT_EQ(player.tempo, 150);
  EXPECT_EQ(player.length, 2);
  EXPECT_EQ(player.restart, 1);
  EXPECT_EQ(player.linear, 1);
  EXPECT_EQ(player.mixer->channels.size(), 3u);
}

// These files are turned down with a result of 0 and no exception, unlike a file cut inside its
// patterns, which throws.
TEST(F2Loader, RefusesWhatItCannotPlay) {
  const std::vector<uint8_t> valid = XmModule{}.bytes();
  // 359 bytes reach past the 336 of the header but stop early in the first pattern.
  std::vector<uint8_t> shortFile(valid.begin(), valid.begin() + 359);
  XmModule noChannels;
  noChannels.channels = 0;
  XmModule tooWide;
  tooWide.channels = 257;
  XmModule noOrders;
  noOrders.orders = {};
  XmModule oldFormat;
  // One below 0x0102, the earliest version the other tests load.
  oldFormat.format = 0x0101;
  std::vector<uint8_t> noSignature = valid;
  // Only the case of the first letter changes, so the signature has to be compared exactly.
  noSignature[0] = 'e';
  for (std::vector<uint8_t> bytes :
       {shortFile, noChannels.bytes(), tooWide.bytes(), noOrders.bytes(), oldFormat.bytes(), noSignature}) {
    F2Player player;
    ByteStream stream(bytes, Endian::Little);
    EXPECT_EQ(player.load(stream), 0);
  }
}

TEST(F2Loader, CellsPackedAndPlain) {
  XmModule module;
  XmPattern pattern;
  pattern.rows = 4;
  // A first byte with bit 7 set tells which fields follow, from bit 0 for the note to bit 4 for
  // the parameter: 0x98 is 0x80 + 0x10 + 0x08, so effect and parameter. Without bit 7 the byte is
  // the note itself, 0x31 being 49, and the other four fields all follow.
  pattern.packed = {0x98, 0x0A, 0x20,              // effect and parameter only
                    0x31, 0x01, 0x40, 0x0C, 0x10,  // note 49 and four bytes
                    0x81, 98,                      // note 98 is no note
                    0x81, 97};                     // key-off stays
  module.patterns = {pattern};
  SteppedPlayer player;
  ASSERT_NE(player.load(module), 0);
  const F2Pattern& loaded = player.patterns[0];
  // The vector holds cells, not rows; the two counts agree here because the module has one
  // channel.
  ASSERT_EQ(loaded.rows.size(), 4u);
  EXPECT_EQ(loaded.rows[0].note, 0);
  EXPECT_EQ(loaded.rows[0].effect, 0x0A);
  EXPECT_EQ(loaded.rows[0].param, 0x20);
  EXPECT_EQ(loaded.rows[1].note, 49);
  EXPECT_EQ(loaded.rows[1].instrument, 1);
  EXPECT_EQ(loaded.rows[1].volume, 0x40);
  EXPECT_EQ(loaded.rows[1].effect, 0x0C);
  EXPECT_EQ(loaded.rows[1].param, 0x10);
  EXPECT_EQ(loaded.rows[2].note, 0);
  EXPECT_EQ(loaded.rows[3].note, F2Player::KEYOFF_NOTE);
}

TEST(F2Loader, PatternsWithoutDataAndMissingPatterns) {
  XmModule module;
  module.channels = 2;
  XmPattern empty;
  empty.rows = 32;
  empty.noData = true;
  module.patterns = {XmPattern{}, empty};
  // The highest order entry, 5, decides how many patterns exist after loading: six, though the
  // file holds two.
  module.orders = {0, 1, 2, 5};
  SteppedPlayer player;
  ASSERT_NE(player.load(module), 0);
  ASSERT_EQ(player.patterns.size(), 6u);
  // Without a single entry, it plays 64 rows (as the patterns the file lacks do).
  EXPECT_EQ(player.patterns[1].length, 64);
  // Size counts cells: 64 rows of 2 channels. The 32 rows the pattern's header gives are not used.
  EXPECT_EQ(player.patterns[1].size, 128);
  for (size_t missing : {2u, 5u}) {
    EXPECT_EQ(player.patterns[missing].length, 64);
    EXPECT_EQ(player.patterns[missing].cell(17).note, 0);
  }
}

TEST(F2Loader, InstrumentsAndSamples) {
  XmModule module;
  XmInstrument empty = withoutSamples();
  empty.headerSize = 40;  // read from its start + 40, not from where its fields end
  XmInstrument twoSamples;
  XmSample wide;
  // 16 marks 16-bit points and 1 a forward loop. Lengths in the file are in bytes, so 1001 becomes
  // 500 points and the odd byte is dropped, and a loop of 1000 becomes 500.
  wide.type = 16 | 1;
  wide.length = 1001;
  wide.loopStart = 0;
  wide.loopLen = 1000;
  wide.points = std::vector<int>(500, 1000);
  // The padding byte brings the data up to the 1001 bytes the header gives; the next sample starts
  // after it, not after the 1000 that the points fill.
  wide.padding = 1;
  XmSample narrow;
  narrow.length = 3;
  narrow.points = {10, 30, -10};
  narrow.finetune = -16;
  narrow.relative = -12;
  narrow.panning = 200;
  twoSamples.samples = {wide, narrow};
  // The table is indexed from 0 while notes count from 1, hence the subtraction.
  twoSamples.noteSamples[C4 - 1] = 1;
  twoSamples.fadeout = 300;
  twoSamples.volPoints = {{0, 64}, {5, 10}};
  twoSamples.volFlags = F2Player::ENVELOPE_ON | F2Player::ENVELOPE_SUSTAIN;
  twoSamples.volSustain = 1;
  XmInstrument twenty;
  XmSample silent;
  silent.length = 0;
  twenty.samples.assign(20, silent);
  // The sixteenth sample is the last one kept of the twenty, and its volume shows that it is the
  // right one.
  twenty.samples[15].volume = 15;
  module.instruments = {empty, twoSamples, twenty};

  SteppedPlayer player;
  ASSERT_NE(player.load(module), 0);
  // Three instruments from the file and the silent one at index 0, so the file's numbers, which
  // start at 1, index the vector directly.
  ASSERT_EQ(player.instruments.size(), 4u);
  EXPECT_TRUE(player.instruments[1].samples.empty());

  const F2Instrument& two = player.instruments[2];
  ASSERT_EQ(two.samples.size(), 2u);
  EXPECT_EQ(two.noteSamples[C4 - 1], 1);
  // The fade-out is kept at twice the file's value, to be taken from a fade volume that starts at
  // 65536.
  EXPECT_EQ(two.fadeout, 600);
  EXPECT_EQ(two.volEnabled, 1);
  EXPECT_EQ(two.volData.total, 2);
  EXPECT_EQ(two.volData.points[1].frame, 5);
  EXPECT_EQ(two.volData.points[1].value, 10);
  EXPECT_EQ(two.volData.sustain, 1);
  const F2Sample& w = two.samples[0];
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.length, 500);
  EXPECT_EQ(w.loopLen, 500);
  EXPECT_EQ(w.loopMode, SBSample::LOOP_FORWARD);
  // The factor is 1/32768 rounded to seven digits. The exact fraction would differ by more than
  // EXPECT_DOUBLE_EQ allows, so the test has to use the same constant as the player.
  EXPECT_DOUBLE_EQ(w.point(0), 1000 * 0.00003051758);
  const F2Sample& n = two.samples[1];
  EXPECT_EQ(n.bits, 8);
  EXPECT_EQ(n.finetune, -16);
  EXPECT_EQ(n.relative, -12);
  EXPECT_EQ(n.panning, 200);
  ASSERT_GE(n.data.size(), 3u);
  EXPECT_DOUBLE_EQ(n.point(0), 10 / 128.0);  // the byte after the 1001 of the first sample
  EXPECT_DOUBLE_EQ(n.point(2), -10 / 128.0);

  ASSERT_EQ(player.instruments[3].samples.size(), 16u);
  EXPECT_EQ(player.instruments[3].samples[15].volume, 15);
  EXPECT_EQ(player.instruments[0].samples[0].length, 220);  // the silent instrument
}

// Sk@le Tracker's instrument headers keep 2 reserved bytes, not 22, before 40-byte sample headers.
TEST(F2Loader, SkaleTrackerLayout) {
  XmModule module;
  module.tracker = "Sk@le Tracker";
  XmInstrument first;
  // The field says 64 although the sample headers take 40 bytes; stepping by it would put the
  // reader out of place before the second instrument.
  first.sampleHeaderField = 64;
  first.samples[0].points = std::vector<int>(1000, 20);
  XmInstrument second;
  second.samples[0].volume = 33;
  second.samples[0].points = std::vector<int>(1000, -30);
  module.instruments = {first, second};
  SteppedPlayer player;
  ASSERT_EQ(player.load(module), F2Player::SKALE_TRACKER);
  ASSERT_EQ(player.instruments.size(), 3u);
  EXPECT_DOUBLE_EQ(player.instruments[1].samples[0].point(0), 20 / 128.0);
  EXPECT_EQ(player.instruments[2].samples[0].volume, 33);
  // Sample data is stored as differences from point to point, so the last point is right only if
  // all those before it were read from the right place.
  EXPECT_DOUBLE_EQ(player.instruments[2].samples[0].point(999), -30 / 128.0);
}

// Versions 0x0102 and 0x0103 hold the same song as 0x0104 in another order: the instruments with their
// sample headers first, then the patterns (0x0102 keeping the row count less one in a byte), then every
// sample's data.
TEST(F2Loader, EarlyVersionLayouts) {
  XmModule module;
  module.channels = 2;
  module.orders = {1, 0};
  // 256 rows is the most a byte holding the count less one can give: it is stored as 255. Cells
  // run across the channels first, so the D-4 is on row 0 of the second channel.
  module.patterns = {rowsOf({{C4, 1, 0x30, 0x0C, 0x20}, {D4, 3, 0, 0, 0}}, 256),
                     rowsOf({{}, {}, {C4, 3, 0, 0x0A, 0x04}}, 3)};
  XmInstrument wide;
  wide.samples[0].type = 16 | 1;
  wide.samples[0].length = 600;
  wide.samples[0].loopLen = 400;
  wide.samples[0].points = std::vector<int>(300, -2000);
  wide.volPoints = {{0, 64}, {8, 20}};
  wide.volFlags = F2Player::ENVELOPE_ON;
  wide.fadeout = 77;
  XmInstrument twoSamples;
  twoSamples.samples = {XmSample{}, XmSample{}};
  twoSamples.samples[1].points = std::vector<int>(1000, 50);
  twoSamples.samples[1].relative = 5;
  twoSamples.noteSamples[D4 - 1] = 1;
  // The instrument without samples stands between two that have some, so sample data that comes
  // later in the file must still be matched to the right instrument.
  module.instruments = {wide, withoutSamples(), twoSamples};

  // Only the format changes between calls, so any difference comes from the layout. The check is
  // an EXPECT because an ASSERT cannot be used in a function that returns a value.
  const auto load = [&](int format) {
    module.format = format;
    auto player = std::make_unique<SteppedPlayer>();
    EXPECT_EQ(player->load(module), F2Player::FASTTRACKER_20) << std::hex << format;
    return player;
  };
  const auto current = load(0x0104);
  for (int format : {0x0102, 0x0103}) {
    // The trace prints the format in decimal: 258 for 0x0102 and 259 for 0x0103.
    SCOPED_TRACE(format);
    const auto early = load(format);
    // The sizes are asserted, here and below, because the loops index both players by the size of
    // one.
    ASSERT_EQ(early->patterns.size(), current->patterns.size());
    for (size_t i = 0; i < current->patterns.size(); ++i) {
      const F2Pattern& a = early->patterns[i];
      const F2Pattern& b = current->patterns[i];
      EXPECT_EQ(a.length, b.length);
      ASSERT_EQ(a.rows.size(), b.rows.size());
      for (size_t c = 0; c < a.rows.size(); ++c) {
        EXPECT_EQ(a.rows[c].note, b.rows[c].note);
        EXPECT_EQ(a.rows[c].instrument, b.rows[c].instrument);
        EXPECT_EQ(a.rows[c].volume, b.rows[c].volume);
        EXPECT_EQ(a.rows[c].effect, b.rows[c].effect);
        EXPECT_EQ(a.rows[c].param, b.rows[c].param);
      }
    }
    ASSERT_EQ(early->instruments.size(), current->instruments.size());
    for (size_t i = 0; i < current->instruments.size(); ++i) {
      const F2Instrument& a = early->instruments[i];
      const F2Instrument& b = current->instruments[i];
      EXPECT_EQ(a.fadeout, b.fadeout);
      EXPECT_EQ(a.volEnabled, b.volEnabled);
      EXPECT_EQ(a.volData.points[1].value, b.volData.points[1].value);
      EXPECT_EQ(a.noteSamples, b.noteSamples);
      ASSERT_EQ(a.samples.size(), b.samples.size());
      for (size_t k = 0; k < a.samples.size(); ++k) {
        EXPECT_EQ(a.samples[k].length, b.samples[k].length);
        EXPECT_EQ(a.samples[k].loopLen, b.samples[k].loopLen);
        EXPECT_EQ(a.samples[k].bits, b.samples[k].bits);
        EXPECT_EQ(a.samples[k].relative, b.samples[k].relative);
        EXPECT_EQ(a.samples[k].data, b.samples[k].data);
      }
    }
    // Equal lengths alone would also pass if both loads were wrong in the same way, so the 256 is
    // checked as a number.
    EXPECT_EQ(early->patterns[0].length, 256);
    // The sound has to match exactly, which also covers fields not compared above, such as panning
    // and finetune.
    EXPECT_EQ(render(*early, 30 * OUTPUT_RATE, true).samples,
              render(*current, 30 * OUTPUT_RATE, true).samples);
  }
}

// Some writers count instruments they leave out at the end of the file (a header counting 80 of which
// the file holds 22): the song plays with those it holds, and the others are places without samples,
// also when a few stray bytes follow the last one.
TEST(F2Loader, InstrumentsTheHeaderCountsButTheFileLacks) {
  XmModule module;
  module.patterns = {rowsOf({{C4, 22, 0, 0, 0}, {C4, 23, 0, 0, 0}}, 2)};
  module.instruments.assign(22, XmInstrument{});
  // The volume 21 marks the last instrument the file holds, so the voice shows whether it was
  // reached.
  module.instruments[21].samples[0].volume = 21;
  std::vector<uint8_t> bytes = module.bytes();
  // Byte 72 is the low byte of the header's instrument count. It is patched after writing, so the
  // file still holds 22 instruments.
  bytes[72] = 80;
  // All of these are fewer than the four bytes of an instrument's size field, so no further
  // instrument can begin in them.
  for (int stray : {0, 1, 3}) {
    SCOPED_TRACE(stray);
    std::vector<uint8_t> file = bytes;
    file.insert(file.end(), static_cast<size_t>(stray), 0xEE);
    SteppedPlayer player;
    ByteStream stream(file, Endian::Little);
    ASSERT_EQ(player.load(stream), F2Player::FASTTRACKER_20);
    ASSERT_EQ(player.instruments.size(), 81u);
    EXPECT_EQ(player.instruments[22].samples.size(), 1u);
    EXPECT_TRUE(player.instruments[23].samples.empty());
    player.run(1);
    EXPECT_EQ(player.voice().volume, 21);
    // Together with the tick before, this makes seven: the six of row 0 and the first of row 1,
    // where the note of instrument 23 starts.
    player.run(6);
    EXPECT_EQ(player.voice().volume, 0);  // a note of a missing instrument is silent
  }
}

// A file that ends inside an instrument keeps the instruments before it; one cut inside its patterns
// is an end-of-data error.
TEST(F2Loader, TruncatedFiles) {
  const std::vector<uint8_t> whole = XmModule{}.bytes();
  // The pattern's header takes 9 bytes and each empty cell one, so the first instrument starts at
  // byte 409.
  const size_t instrumentStart = 336 + 9 + 64;  // header, one pattern of 64 empty cells
  {
    // Ten bytes of the first instrument remain. The load still succeeds, and the instrument keeps
    // its place without samples.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(instrumentStart) + 10);
    F2Player player;
    ByteStream stream(cut, Endian::Little);
    EXPECT_EQ(player.load(stream), F2Player::FASTTRACKER_20);
    EXPECT_TRUE(player.instruments[1].samples.empty());
  }
  {
    // The pattern's cells start at byte 345, so 35 of the 64 are left.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + 380);
    F2Player player;
    ByteStream stream(cut, Endian::Little);
    EXPECT_THROW(player.load(stream), EndOfDataError);
    // After the exception the version is 0, the value that load returns for a refused file.
    EXPECT_EQ(player.version, 0);
  }
}

}  // namespace
}  // namespace trackplay::test
