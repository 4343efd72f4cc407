// Future Composer rules, driven tick by tick on modules built in code.
#include <gtest/gtest.h>

#include <functional>

#include "FcBuilder.h"
#include "trackplay/FileLoader.h"
#include "trackplay/futurecomposer/FCPlayer.h"

namespace trackplay {
namespace {

using test::FcEntry;
using test::FcModule;
using test::FcRow;
using test::FcSample;

// One voice playing note 24 (period 428) with instrument 0 on the first tick (speed 1). Volume
// sequence 0: envelope speed 1, frequency sequence 0, no vibrato, volume 64.
FcModule oneNote(std::vector<uint8_t> frequency = {0x00}, std::string tag = "FC14") {
  FcModule m;
  m.tag = std::move(tag);
  // At speed 1 each tick reads a row, so tests can count ticks and rows as one.
  m.entries[0].speed = 1;
  m.patterns = {{FcRow{24, 0}}};
  m.frequencies = {std::move(frequency)};
  m.volumes = {{1, 0, 0, 0, 0, 64}};
  return m;
}

// Loads a module, starts playback and then calls process() directly, so a test sees voices and
// channel registers just after a given tick, without pulling any audio.
struct Song {
  std::shared_ptr<FCPlayer> player = std::make_shared<FCPlayer>();
  std::shared_ptr<OfflineOutput> output = std::make_shared<OfflineOutput>();

  explicit Song(const FcModule& module) {
    ByteStream bytes = module.stream();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and cannot
    // be used in a constructor.
    EXPECT_NE(player->load(bytes), 0);
    player->play(output);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) player->process();
  }
  FCVoice& voice(int v = 0) { return player->voices[static_cast<size_t>(v)]; }
  AmigaChannel& channel(int v = 0) { return player->amiga->channels[static_cast<size_t>(v)]; }
  // For filled slots only: an empty slot is a null pointer, so tests for emptiness look at
  // player->samples itself.
  const AmigaSample& slot(int n) { return *player->samples[static_cast<size_t>(n)]; }
};

TEST(FCLoader, TagAndSequenceDecideTheVersion) {
  struct Case {
    const char* tag;
    // An entry is 13 bytes: pattern, transpose and sound transpose for each of four voices, then
    // the speed. With 12 bytes added the length still counts one entry; with one taken away no
    // whole entry is left and the file is refused.
    int extraSequence;  // bytes added to or (negative) taken from the one entry
    int version;
    const char* name;
  };
  for (const Case c :
       {Case{"SMOD", 0, 1, "Future Composer 1.0/1.3"}, Case{"FC14", 0, 2, "Future Composer 1.4"},
        Case{"FC14", 12, 2, "Future Composer 1.4"}, Case{"FC13", 0, 0, ""}, Case{"SMOD", -1, 0, ""}}) {
    SCOPED_TRACE(c.tag);
    FcModule m = oneNote({0}, c.tag);
    if (c.extraSequence < 0) {
      m.entries.clear();
      m.extraSequence.assign(13 + c.extraSequence, 1);
    } else {
      m.extraSequence.assign(static_cast<size_t>(c.extraSequence), 0);
    }
    ByteStream bytes = m.stream();
    FileLoader loader;
    const auto player = loader.load(bytes);
    EXPECT_EQ(player ? player->version : 0, c.version);
    EXPECT_EQ(loader.tracker(), c.name);
    // A refused file gives a null player, for which the cast is null too, so the length is
    // compared only for songs that loaded.
    if (auto fc = std::dynamic_pointer_cast<FCPlayer>(player)) {
      EXPECT_EQ(fc->length, 13) << "whole entries only";
    }
  }
}

TEST(FCLoader, SectionsCutShortEndTheLoad) {
  std::vector<uint8_t> bytes = oneNote().bytes();
  bytes.resize(bytes.size() - 1);  // the last volume sequence lacks a byte
  ByteStream stream(bytes);
  FCPlayer player;
  // Data that end too soon raise an exception, whereas an unknown tag is merely refused. Waveform
  // data are the exception: they may be short, as Version14SamplesPacksAndWaveforms shows.
  EXPECT_THROW(player.load(stream), EndOfDataError);
}

// The 47 waveforms of version 1, as the format documents them.
std::vector<std::vector<int>> documentedWaves() {
  std::vector<std::vector<int>> waves;
  const int head[16] = {-64, -64, -48, -40, -32, -24, -16, -8, 0, -8, -16, -24, -32, -40, -48, -56};
  const int tail[16] = {63, 55, 47, 39, 31, 23, 15, 7, -1, 7, 15, 23, 31, 39, 47, 55};
  for (int k = 0; k < 16; ++k) {
    std::vector<int> w(head, head + 16);
    // Wave k replaces the first k points of the tail by a dip that runs from -64 at j = 0 to -128
    // at j = 8 and back to -72 at j = 15. Wave 3 thus has -64, -72, -80 and then tail[3] = 31.
    for (int j = 0; j < 16; ++j) w.push_back(j < k ? -(64 + 8 * std::min(j, 16 - j)) : tail[j]);
    waves.push_back(w);
  }
  // a points of value v, then b points of value u.
  auto runs = [](int a, int v, int b, int u) {
    std::vector<int> w(static_cast<size_t>(a), v);
    w.insert(w.end(), static_cast<size_t>(b), u);
    return w;
  };
  // The low part grows from 16 to 29 of 32 points with -127 as its level; the next two waves, with
  // 30 and 31 low points, go down to -128.
  for (int k = 0; k < 14; ++k) waves.push_back(runs(16 + k, -127, 16 - k, 127));
  waves.push_back(runs(30, -128, 2, 127));
  waves.push_back(runs(31, -128, 1, 127));
  for (int k = 0; k < 7; ++k) waves.push_back(runs(8 - k, -128, 8 + k, 127));
  // The same shape as the last wave of the loop above, where k = 6 gives 2 low and 14 high points;
  // it fills a slot of its own.
  waves.push_back(runs(2, -128, 14, 127));
  std::vector<int> saw32 = {-128, -128}, saw16 = {-128, -128};
  // Steps of 8 from -112 to 112, after -128 twice; the closing 127 makes 32 points. The 16-point
  // saw below steps by 16 and ends on 112.
  for (int i = 2; i <= 30; ++i) saw32.push_back(-128 + 8 * i);
  saw32.push_back(127);
  for (int i = 2; i <= 15; ++i) saw16.push_back(-128 + 16 * i);
  waves.push_back(saw32);
  waves.push_back(saw16);
  waves.push_back({69, 69,  121, 125, 122, 119, 112, 102, 97,  88,  83,  77,   44,   32,   24,   18,
                   4,  -37, -45, -51, -58, -68, -75, -82, -88, -93, -99, -103, -109, -114, -117, -118});
  waves.push_back({69, 69, 121, 125, 122, 119, 112, 102, 91,  75,  67,  55,   44,   32,   24,   18,
                   4,  -8, -24, -37, -49, -58, -66, -80, -88, -92, -98, -102, -107, -108, -115, -125});
  const std::vector<int> sine = {0, 0, 64, 96, 127, 96, 64, 32, 0, -32, -64, -96, -128, -96, -64, -32};
  waves.push_back(sine);
  waves.push_back(sine);
  // 48 points: the 32-point saw followed by the 16-point one.
  std::vector<int> both = saw32;
  both.insert(both.end(), saw16.begin(), saw16.end());
  waves.push_back(both);
  return waves;
}

TEST(FCLoader, Version1HasTheBuiltInWaveformsInSlots10To56) {
  Song song(oneNote({0}, "SMOD"));
  const auto waves = documentedWaves();
  ASSERT_EQ(waves.size(), 47u);
  const auto& memory = song.player->amiga->memory;
  for (size_t i = 0; i < waves.size(); ++i) {
    SCOPED_TRACE(10 + i);
    const auto& w = waves[i];
    // WAVES counts words of two bytes, the slots count bytes.
    EXPECT_EQ(FCPlayer::WAVES[i] * 2, static_cast<int>(w.size()));
    const AmigaSample& s = song.slot(static_cast<int>(10 + i));
    EXPECT_EQ(s.length, static_cast<int>(w.size()));
    // The loop covers the whole waveform from its first byte.
    EXPECT_EQ(s.repeat, s.length);
    EXPECT_EQ(s.loopPtr, s.pointer);
    EXPECT_EQ(std::vector<int>(memory.begin() + s.pointer, memory.begin() + s.pointer + s.length), w);
  }
  // Slots 0 to 9 for samples and 10 to 56 for the waveforms; version 1 has no pack slots behind
  // them.
  EXPECT_EQ(song.player->samples.size(), 57u);
}

TEST(FCLoader, Version14SamplesPacksAndWaveforms) {
  FcModule m = oneNote();
  std::vector<uint8_t> sound(10);
  for (int i = 0; i < 10; ++i) sound[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
  // Four words plus the two bytes that belong to the sound; the loop is cut to the sound's end.
  m.samples[0] = FcSample{4, 6, 4, sound};
  // A pack: tag, ten member headers, then data; members 0 and 2 are filled.
  std::vector<uint8_t> pack = {'S', 'S', 'M', 'P'};
  // The tag, ten headers of 16 bytes and 40 bytes of data, 204 in all.
  pack.resize(4 + 160 + 40, 0x55);
  for (int member = 0; member < 10; ++member) {
    uint8_t* h = pack.data() + 4 + 16 * member;
    std::fill(h, h + 16, 0);
    if (member == 0 || member == 2) {
      h[5] = member == 0 ? 3 : 5;  // words
      h[9] = 2;                    // loop length in words
    }
  }
  // The loader adds two bytes to a sample's words, so (204 - 2) / 2 = 101 words cover the pack
  // exactly.
  m.samples[1] = FcSample{static_cast<int>(pack.size() - 2) / 2, 0, 1, pack};
  // The waveforms follow one another in the data: 4 bytes for slot 10, none for slot 11, then 6
  // bytes wanted for slot 12 with 5 left.
  m.waveWords[0] = 2;
  m.waveWords[2] = 3;
  m.waveData = {1, 2, 3, 4, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA};  // the last waveform lacks one byte
  Song song(m);
  const auto& memory = song.player->amiga->memory;
  const AmigaSample& s0 = song.slot(0);
  EXPECT_EQ(s0.length, 10);
  // From byte 6, a loop of 4 words would end at byte 14 of 10, so 4 bytes remain.
  EXPECT_EQ(s0.repeat, 4);
  EXPECT_EQ(s0.loopPtr, s0.pointer + 6);
  EXPECT_EQ(memory[static_cast<size_t>(s0.pointer) + 9], 10);
  ASSERT_FALSE(song.player->samples[1]) << "a pack is no sound of its own";
  // Members are taken from the pack's start plus an offset that runs over all members.
  const AmigaSample& m0 = song.slot(110);
  const AmigaSample& m2 = song.slot(112);
  EXPECT_FALSE(song.player->samples[111]);
  // Members get the two extra bytes as well: 3 words become 8 bytes, 5 words become 12. Member 2
  // is therefore expected 8 bytes into the pack.
  EXPECT_EQ(m0.length, 8);
  EXPECT_EQ(m0.repeat, 4);
  EXPECT_EQ(memory[static_cast<size_t>(m0.pointer)], 'S');
  EXPECT_EQ(m2.length, 12);
  EXPECT_EQ(memory[static_cast<size_t>(m2.pointer)], pack[8]);
  const AmigaSample& w0 = song.slot(10);
  const AmigaSample& w2 = song.slot(12);
  EXPECT_FALSE(song.player->samples[11]);
  EXPECT_EQ(w0.length, 4);
  EXPECT_EQ(memory[static_cast<size_t>(w0.pointer) + 3], 4);
  EXPECT_EQ(w2.length, 5) << "cut to the bytes present";
  // Only the length is cut; the loop length keeps the 3 words of the header.
  EXPECT_EQ(w2.repeat, 6);
  EXPECT_EQ(memory[static_cast<size_t>(w2.pointer)], -10);
}

// A pattern of one row, then the pattern end.
FcModule entriesOfOneRow(std::vector<int> speeds) {
  FcModule m = oneNote();
  // Note 73 ends a pattern in any row but the first, so the voices move to the next entry when the
  // second row is due.
  m.patterns = {{FcRow{24, 0}, FcRow{73, 0}}};
  m.entries.clear();
  for (int s : speeds) m.entries.push_back(FcEntry{.speed = s});
  return m;
}

TEST(FCSequence, SpeedsAndTheSongsEnd) {
  Song song(entriesOfOneRow({0, 5, 0}));
  EXPECT_EQ(song.player->speed, 3) << "a first entry's 0 is speed 3";
  // Rows are read on ticks 3 (entry 0), 6 (entry 1), 11 (entry 2), 16 (the song wraps to entry 0).
  song.ticks(6);
  EXPECT_EQ(song.player->speed, 5);
  song.ticks(5);
  EXPECT_EQ(song.player->speed, 5) << "a later 0 keeps the speed";
  EXPECT_EQ(song.player->amiga->complete(), 0);
  // 15 ticks so far; the wrap, and with it the end of the song, comes on the 16th.
  song.ticks(4);
  EXPECT_EQ(song.player->amiga->complete(), 0);
  song.ticks(1);
  EXPECT_EQ(song.player->amiga->complete(), 1);
  EXPECT_EQ(song.player->speed, 5) << "after the wrap the first entry's 0 keeps the speed too";
  // The cursor already stands on the entry after the one just taken: entry 0 was read again, so it
  // points at byte 13.
  EXPECT_EQ(song.player->seqs.position(), 13);
}

TEST(FCSequence, PatternEndInTheFirstRowIsANote) {
  FcModule m = entriesOfOneRow({1, 1});
  m.patterns.push_back({FcRow{73, 0}});
  m.entries[1].pattern = {1, 1, 1, 1};
  Song song(m);
  song.ticks(2);
  EXPECT_EQ(song.voice().note, 73);
  // A byte offset: patterns are 64 bytes, 32 rows of note and info, so pattern 1 begins at 64.
  EXPECT_EQ(song.voice().pattern, 64);
}

// Voice 0 ends its one-row patterns early and takes entry after entry alone; the shared cursor
// steps over the end of the song without standing on it, and still wraps.
TEST(FCSequence, ACursorStepsOverTheEndAndWraps) {
  FcModule m = oneNote();
  m.patterns = {{}, {FcRow{24, 0}, FcRow{73, 0}}};
  m.entries = {FcEntry{.pattern = {1, 0, 0, 0}, .speed = 1}, FcEntry{.pattern = {1, 0, 0, 0}}};
  Song song(m);
  // The limit of 100 ticks turns a song that never completes into a failed check instead of an
  // endless loop.
  for (int t = 0; t < 100 && !song.player->amiga->complete(); ++t) song.ticks(1);
  EXPECT_EQ(song.player->amiga->complete(), 1);
  EXPECT_LT(song.player->seqs.position(), song.player->length);
}

TEST(FCSequence, TransposesOfTheEntry) {
  FcModule m = oneNote({0x00});
  m.entries[0].transpose[0] = 12;
  m.entries[0].soundTranspose[0] = 1;
  m.volumes.push_back({1, 0, 0, 0, 0, 33});
  Song song(m);
  song.ticks(1);
  EXPECT_EQ(song.channel().audper, 214) << "note 24 + 12";
  EXPECT_EQ(song.channel().audvol, 33) << "instrument 0 + 1";
}

TEST(FCSequence, InstrumentsBeyondTheDataPlayTheDefaultBlock) {
  // One number is too high for the single volume sequence, the other becomes negative through the
  // sound transpose: 63 - 100 = -37. Both must end at the default block, with speed 1 and volume
  // 0.
  for (const int info : {5, 0x3F}) {
    FcModule m = oneNote({0x0C});
    m.patterns = {{FcRow{24, info}}};
    m.entries[0].soundTranspose[0] = info == 0x3F ? -100 : 0;
    Song song(m);
    song.ticks(2);
    const FCVoice& v = song.voice();
    EXPECT_EQ(v.volSpeed, 1);
    // Where frequency sequence 0 begins; later ones follow 64 bytes apart, so sequence 1 is at 8 +
    // 64.
    EXPECT_EQ(v.frqPos, 8);
    EXPECT_EQ(v.vibratoDepth, 0);
    EXPECT_EQ(v.volume, 0);
    EXPECT_EQ(song.channel().audper, 214) << "frequency sequence 0 runs";
  }
}

struct FrequencyCase {
  const char* name;
  std::string tag;
  std::vector<std::vector<uint8_t>> frequencies;
  int ticks;
  int period;
  // Checks beyond the period; an empty function means there are none.
  std::function<void(Song&)> check;
};

TEST(FCFrequency, EveryCommand) {
  // All cases play note 24, period 428. A plain byte is added to the note: 0x0C gives note 36,
  // period 214. A byte with its top bit set is a fixed note in the low seven bits: 0x81 is note 1,
  // period 1616. 0xE1 read as a transpose is note 97, period 404, which is what a loop onto an end
  // and the default block give. A bend of 0xFE is -2 and lengthens the period by 2 on ticks 1 and
  // 3: 432.
  const std::vector<FrequencyCase> cases = {
      {"plain transpose", "FC14", {{0x0C}}, 1, 214, nullptr},
      {"negative is a fixed note", "FC14", {{0x81}}, 1, 1616, nullptr},
      {"end keeps the transpose", "FC14", {{0x0C, 0xE1}}, 3, 214, nullptr},
      {"loop acts on its target at once",
       "FC14",
       {{0x00, 0x07, 0xE0, 0x01}},
       4,
       285,
       [](Song& s) { EXPECT_EQ(s.voice().frqStep, 2); }},
      {"a loop onto an end is a transpose", "FC14", {{0xE0, 0x02, 0xE1}}, 1, 404, nullptr},
      {"set waveform and restart",
       "SMOD",
       {{0xE2, 12, 0x00}},
       1,
       428,
       [](Song& s) {
         const AmigaSample& w = s.slot(12);
         EXPECT_EQ(s.voice().enabled, 1);
         EXPECT_EQ(s.channel().audena, 1);
         // audloc is what the channel plays now, while pointer and length are already those of the
         // loop that follows.
         EXPECT_EQ(s.channel().audloc, w.pointer) << "the whole waveform is latched first";
         EXPECT_EQ(s.channel().pointer, w.loopPtr);
         EXPECT_EQ(s.channel().length, w.repeat);
       }},
      {"vibrato settings act at once on the counter as it stands",
       "FC14",
       {{0xE3, 2, 3, 0x0C}},
       1,
       214 - 2 * 3,
       [](Song& s) {
         EXPECT_EQ(s.voice().vibratoSpeed, 2);
         EXPECT_EQ(s.voice().vibratoDepth, 3);
       }},
      {"set waveform keeps the channel as it is",
       "SMOD",
       {{0xE4, 11, 0x00}},
       1,
       428,
       [](Song& s) {
         // Unlike 0xE2, this command swaps the sample and its loop without switching the channel
         // on.
         EXPECT_EQ(s.voice().sample, &s.slot(11));
         EXPECT_EQ(s.channel().audena, 0);
         EXPECT_EQ(s.channel().pointer, s.slot(11).loopPtr);
       }},
      {"set waveform of an empty slot",
       "FC14",
       {{0xE4, 10, 0x00}},
       1,
       428,
       [](Song& s) {
         // oneNote gives no waveform data, so slot 10 is empty in an FC14 module.
         EXPECT_EQ(s.voice().sample, nullptr);
         EXPECT_EQ(s.voice().enabled, 0);
       }},
      {"go to a sequence, read at once",
       "FC14",
       {{0xE7, 1}, {0x0C}},
       1,
       214,
       [](Song& s) { EXPECT_EQ(s.voice().frqPos, 8 + 64); }},
      {"go to a sequence beyond the data: the default block", "FC14", {{0xE7, 9}}, 1, 404, nullptr},
      {"sustain 0 reads on", "FC14", {{0xE8, 0, 0x0C}}, 1, 214, nullptr},
      {"sustain 2 rests two ticks", "FC14", {{0xE8, 2, 0x0C}}, 2, 428, nullptr},
      {"and then reads on", "FC14", {{0xE8, 2, 0x0C}}, 3, 214, nullptr},
      {"pitch bend acts every other tick", "FC14", {{0xEA, 0xFE, 3, 0x00}}, 3, 432, nullptr},
      {"pitch bend runs out", "FC14", {{0xEA, 0xFE, 2, 0x00}}, 7, 432, nullptr},
      {"a sequence going to itself ends the tick", "FC14", {{0xE7, 0}}, 2, 428, nullptr},
      {"zero sustains looping on themselves end the tick", "FC14", {{0xE8, 0, 0xE0, 0x00}}, 2, 428, nullptr},
      {"slots beyond the table are empty",
       "SMOD",
       {{0xE2, 57, 0x00, 0xE9, 9, 9, 0x00}},
       2,
       428,
       [](Song& s) { EXPECT_EQ(s.voice().sample, nullptr); }},
  };
  for (const FrequencyCase& c : cases) {
    SCOPED_TRACE(c.name);
    FcModule m = oneNote({}, c.tag);
    m.frequencies = c.frequencies;
    Song song(m);
    // The cases that jump to themselves must also return from here: a sequence that only jumps has
    // to give up within the tick.
    song.ticks(c.ticks);
    EXPECT_EQ(song.channel().audper, c.period);
    if (c.check) c.check(song);
  }
}

TEST(FCFrequency, PackMemberRestarts) {
  FcModule m = oneNote({0xE9, 0, 1, 0x00, 0xE9, 0, 2});
  std::vector<uint8_t> pack = {'S', 'S', 'M', 'P'};
  pack.resize(4 + 160 + 16, 0);
  // Header 1 begins at 4 + 16, and its length is the word at offset 4, of which this is the low
  // byte.
  pack[4 + 16 + 5] = 4;  // member 1: 4 words
  m.samples[0] = FcSample{static_cast<int>(pack.size() - 2) / 2, 0, 1, pack};
  Song song(m);
  song.ticks(1);
  const AmigaSample& member = song.slot(101);
  EXPECT_EQ(song.voice().sample, &member);
  EXPECT_EQ(song.channel().audena, 1);
  EXPECT_EQ(song.channel().audloc, member.pointer);
  // The transpose 0x00 ended the first tick's reading, so the second pack command runs only now.
  song.ticks(1);
  EXPECT_EQ(song.voice().sample, nullptr) << "member 2 is empty";
  EXPECT_EQ(song.channel().audena, 1) << "and leaves the channel as it was";
}

TEST(FCEnvelope, StepsSustainsBendsAndJumps) {
  FcModule m = oneNote();
  m.patterns = {{FcRow{24, 0}}};
  // Speed 2 steps on every other tick. Jump targets count from the start of the block, header
  // included: byte 5 is the 10 and byte 6 the 20, so 0xE0, 6 goes back to 20. The bend adds 5
  // twice: 30, 35, 40.
  m.volumes = {{2, 0, 0, 0, 0, 10, 20, 0xE8, 2, 30, 0xEA, 5, 2, 0xE0, 6}};
  Song song(m);
  const std::vector<int> expected = {0, 10, 10, 20, 20, 20, 20, 20, 20, 30, 30, 35, 35, 40, 40, 20, 20, 20};
  std::vector<int> volumes;
  for (size_t t = 0; t < expected.size(); ++t) {
    song.ticks(1);
    volumes.push_back(song.channel().audvol);
  }
  EXPECT_EQ(volumes, expected);
}

TEST(FCEnvelope, BendsPastTheRangeStopAndTheChannelClamps) {
  FcModule m = oneNote();
  // The first bend step takes 60 to 70, past 64. That cancels the steps left, and the voice keeps
  // 70 while the channel gets 64.
  m.volumes = {{1, 0, 0, 0, 0, 60, 0xEA, 10, 9}};
  Song song(m);
  song.ticks(4);
  EXPECT_EQ(song.voice().volume, 70);
  EXPECT_EQ(song.voice().volBendTime, 0);
  EXPECT_EQ(song.channel().audvol, 64);
}

TEST(FCEnvelope, SpeedZeroStepsOnceAndAJumpToItselfEndsTheStep) {
  FcModule m = oneNote();
  m.volumes = {{0, 0, 0, 0, 0, 0xE8, 0, 50, 60}, {1, 0, 0, 0, 0, 0xE0, 5}};
  // 0xE2 restarts the envelope, which is where speed 0 gets its single step; slot 10 needs the
  // waveform set below for this.
  m.frequencies = {{0xE2, 10, 0x00}};
  m.waveWords[0] = 16;
  m.waveData.assign(32, 0x40);
  Song song(m);
  song.ticks(1);
  EXPECT_EQ(song.voice().volSustain, 0) << "the restart's first step took the sustain of 0";
  song.ticks(5);
  EXPECT_EQ(song.voice().volume, 0) << "and the envelope does not step again";

  // Instrument 1 is the second volume sequence, whose byte 5 is a jump to byte 5. The step has to
  // end without having read a volume.
  m.patterns = {{FcRow{24, 1}}};
  Song looping(m);
  looping.ticks(3);
  EXPECT_EQ(looping.voice().volume, 0);
}

TEST(FCPeriod, VibratoScalesWithTheOctave) {
  struct Case {
    int note;
    std::vector<int> periods;
  };
  // For note 24 the offsets in units of 4 are -1, -2, -2, -1, 0, 1, 2, 2, 1: each extreme lasts
  // two ticks. The unit grows with the period, 16 for note 1 at 1616, and the lowest period, 113,
  // holds note 50 in place.
  for (const Case& c : {Case{24, {424, 420, 420, 424, 428, 432, 436, 436, 432}}, Case{1, {1600, 1584, 1584}},
                        Case{50, {112 + 1, 113, 113}}}) {
    SCOPED_TRACE(c.note);
    FcModule m = oneNote();
    m.patterns = {{FcRow{c.note, 0}}};
    // Vibrato speed 1, depth 2 and no delay.
    m.volumes = {{1, 0, 1, 2, 0, 64}};
    Song song(m);
    for (int expected : c.periods) {
      song.ticks(1);
      EXPECT_EQ(song.channel().audper, expected);
    }
  }
}

TEST(FCPeriod, VibratoWaitsForItsDelay) {
  FcModule m = oneNote();
  m.volumes = {{1, 0, 1, 2, 2, 64}};
  Song song(m);
  song.ticks(2);
  EXPECT_EQ(song.channel().audper, 428);
  song.ticks(1);
  EXPECT_EQ(song.channel().audper, 424);
}

TEST(FCPeriod, PortamentoAndItsLimits) {
  struct Case {
    std::string tag;
    int note, value;
    std::vector<int> periods;
  };
  // Version 1 doubles the value: 5 takes 428 to 418 there and to 423 in 1.4, on every other tick.
  // Values above 0x1F go the other way by their low five bits, so 0x21 adds 1 * 2. Periods stay
  // within 113 and 3424, which the last two cases already touch.
  for (const Case& c : {Case{"SMOD", 24, 0x05, {418, 418, 408}}, Case{"FC14", 24, 0x05, {423, 423, 418}},
                        Case{"SMOD", 24, 0x21, {430, 430, 432}}, Case{"FC14", 47, 0x05, {113, 113}},
                        Case{"FC14", 60, 0x3F, {3424, 3424}}}) {
    SCOPED_TRACE(c.tag + " " + std::to_string(c.value));
    FcModule m = oneNote({0x00}, c.tag);
    // 0x80 switches portamento on and its amount is the info byte of the row that follows, so it
    // acts from the first tick.
    m.patterns = {{FcRow{c.note, 0x80}, FcRow{0, c.value}}};
    Song song(m);
    for (int expected : c.periods) {
      song.ticks(1);
      EXPECT_EQ(song.channel().audper, expected);
    }
  }
}

TEST(FCPeriod, PortamentoOffOnTheInfoByte) {
  FcModule m = oneNote();
  // 0x45 serves first as the amount for row 0, then its bit 0x40 switches portamento off when row
  // 1 is read. Row 2 repeats it so that a zero can come only from that bit.
  m.patterns = {{FcRow{24, 0x80}, FcRow{0, 0x45}, FcRow{0, 0x45}}};
  Song song(m);
  song.ticks(1);
  EXPECT_EQ(song.voice().portamento, 0x45);
  song.ticks(1);
  EXPECT_EQ(song.voice().portamento, 0);
}

// A song that uses waveforms, samples, packs and every program command, rendered twice.
TEST(FCPlayback, EveryPlaybackStartsAlike) {
  // The loop goes to byte 3, the 0x0C, so the waveform is set once per note and the bend starts
  // again on every round.
  FcModule m = oneNote({0xE2, 10, 0x00, 0x0C, 0xEA, 2, 9, 0x03, 0xE0, 0x03});
  m.patterns = {{FcRow{24, 0x80}, FcRow{0, 0x03}, FcRow{30, 1}, FcRow{73, 0}}};
  // Vibrato with a delay of 1, then 40, 50, ten steps of -1 and a jump back to the 40.
  m.volumes.push_back({1, 0, 4, 6, 1, 40, 50, 0xEA, 0xFF, 10, 0xE0, 5});
  m.waveWords[0] = 16;
  for (int i = 0; i < 32; ++i) m.waveData.push_back(static_cast<uint8_t>(i * 8 - 128));
  m.entries[0].speed = 6;
  // Four different transposes give each voice its own pitch in the second entry.
  m.entries.push_back(FcEntry{.pattern = {0, 0, 0, 0}, .transpose = {1, 2, 3, 4}});
  ByteStream bytes = m.stream();
  FCPlayer player;
  ASSERT_TRUE(player.load(bytes));
  player.record = 1;
  // Both playbacks use the same player on purpose: state left over from the first would make the
  // second differ. The recording is returned as a copy, so playing again cannot alter it.
  auto renderOnce = [&] {
    auto output = std::make_shared<OfflineOutput>();
    player.play(output);
    while (output->isRunning() && output->framesRendered() < 44100 * 3) output->pull();
    player.stop();
    return player.waveform().data;
  };
  const auto first = renderOnce();
  // Keeps two empty or very short recordings from passing as equal.
  EXPECT_GT(first.size(), 44u + 44100u * 2);
  EXPECT_EQ(renderOnce(), first);
}

}  // namespace
}  // namespace trackplay
