// trackplay::Module against the engine's own renders and the trackers' timing: what read delivers,
// where seeks land, rates, repeats, subsongs, settings, metadata and the probes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "TestSongs.h"
#include "ZipBuilder.h"
#include "trackplay/Module.h"

namespace trackplay::api_test {
namespace {

// Plays small built songs through Module and checks what comes out. The EverySong tests run once
// for each entry of SONGS: they compare reads with renderByEngine, reads after seeks with a render
// from frame 0, and the length at one rate with that at others. The tests after them each take one
// side of Module, from ends, seeks and rates to settings, metadata, opening and probing. Lengths
// are counted in frames of one left and one right value, so an interleaved buffer holds twice as
// many values as frames. codeOf turns a thrown ModuleError into a code that can be compared.
struct Song {
  const char* name;
  std::vector<uint8_t> (*bytes)();
};

// Holds the functions that build the songs, not their bytes, so a song is built when a test asks
// for it. The names become part of the test names.
const Song SONGS[] = {
    {"mod", threePositionMod},
    {"xm", twoOrderXm},
    {"future_composer", futureComposer},
    {"mugician", twoSongMugician},
};

// Reads until the song's end (or frames frames), in pieces of an odd size so that pieces straddle
// the engine's blocks and ticks.
template <class Value>
std::vector<Value> readAll(Module& module, long long frames, size_t piece = 999) {
  std::vector<Value> out;
  std::vector<Value> buffer(2 * piece);
  // out counts values and frames counts pairs, hence the factor 2.
  while (static_cast<long long>(out.size()) < 2 * frames) {
    // Trims the last piece so that no more than frames frames are taken: 3000 frames in pieces of
    // 999 are read as 999, 999, 999 and 3.
    const size_t want =
        std::min<size_t>(piece, static_cast<size_t>(frames - static_cast<long long>(out.size() / 2)));
    const size_t got = module.read(buffer.data(), want);
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(2 * got));
    // Fewer frames than asked for means the song has ended.
    if (got < want) break;
  }
  return out;
}

// Floats are read in pieces of 999 frames and 16-bit values in pieces of 1001, so the two forms
// are cut at different places.
std::vector<float> readFloats(Module& module, long long frames) { return readAll<float>(module, frames); }
std::vector<int16_t> readPcm(Module& module, long long frames) {
  return readAll<int16_t>(module, frames, 1001);
}

// The largest difference between a stretch of the whole render, from frame on, and what was read.
float largestDifference(const std::vector<float>& whole, long long frame, const std::vector<float>& read) {
  float largest = 0;
  // Frame f begins at value 2 * f of the interleaved render. The render must reach at least as far
  // as the stretch read, as the index is not checked.
  for (size_t i = 0; i < read.size(); ++i)
    largest = std::max(largest, std::fabs(whole[static_cast<size_t>(2 * frame) + i] - read[i]));
  return largest;
}

// A cap in frames, not in seconds: 2646000 frames are a minute at 44100 Hz but about 27.6 seconds
// at 96000 Hz.
constexpr long long LONGEST_TEST_RENDER = 60LL * 44100;

class EverySong : public ::testing::TestWithParam<Song> {};

TEST_P(EverySong, ReadDeliversWhatTheEngineRenders) {
  const std::vector<uint8_t> bytes = GetParam().bytes();
  const EngineRender engine = renderByEngine(bytes, LONGEST_TEST_RENDER);
  ASSERT_FALSE(engine.pcm.empty());
  const auto frames = static_cast<long long>(engine.pcm.size() / 2);
  // Each form of read gets a module of its own, so that every one starts at frame 0 with blocks
  // made for that form alone.
  Module asPcm(bytes);
  EXPECT_EQ(readPcm(asPcm, frames), engine.pcm) << "16-bit values are the capture's";
  Module asFloats(bytes);
  EXPECT_EQ(readFloats(asFloats, frames), engine.floats);
  Module planar(bytes);
  std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  // The whole song is asked for in a single call, where the interleaved reads above came in small
  // pieces; both ways must deliver the same frames.
  ASSERT_EQ(planar.read(left.data(), right.data(), static_cast<size_t>(frames)), static_cast<size_t>(frames));
  Module planarPcm(bytes);
  std::vector<int16_t> left16(static_cast<size_t>(frames)), right16(static_cast<size_t>(frames));
  ASSERT_EQ(planarPcm.read(left16.data(), right16.data(), static_cast<size_t>(frames)),
            static_cast<size_t>(frames));
  for (size_t i = 0; i < static_cast<size_t>(frames); ++i) {
    ASSERT_EQ(left[i], engine.floats[2 * i]) << i;
    ASSERT_EQ(right[i], engine.floats[2 * i + 1]) << i;
    ASSERT_EQ(left16[i], engine.pcm[2 * i]) << i;
    ASSERT_EQ(right16[i], engine.pcm[2 * i + 1]) << i;
  }
}

TEST_P(EverySong, ReadsMayTurnFromFloatsToSixteenBitAtAnyFrame) {
  // Blocks read as floats carry no 16-bit values; one turned to within a block gets them from its
  // floats (by the same rule, so at most a unit apart where the float's rounding crosses one), and the
  // blocks after it are the capture's again.
  const std::vector<uint8_t> bytes = GetParam().bytes();
  const EngineRender engine = renderByEngine(bytes, LONGEST_TEST_RENDER);
  const auto frames = static_cast<long long>(engine.pcm.size() / 2);
  Module module(bytes);
  // 1000 does not divide the engine's block of 8192 frames, so the changes of form fall inside
  // blocks.
  constexpr size_t PIECE = 1000;
  std::vector<float> floats(2 * PIECE);
  std::vector<int16_t> pcm(2 * PIECE);
  int largest = 0;
  // Of every three pieces the first is read as floats and the next two as 16-bit values. Only
  // whole pieces are read, up to frame 40000 at most.
  for (long long at = 0; at + static_cast<long long>(PIECE) <= std::min(frames, 40000LL); at += PIECE) {
    const auto first = static_cast<size_t>(2 * at);
    if ((at / static_cast<long long>(PIECE)) % 3 == 0) {
      ASSERT_EQ(module.read(floats.data(), PIECE), PIECE);
      // Floats must be exact even straight after 16-bit reads; only the other direction is given a
      // unit of tolerance.
      for (size_t i = 0; i < 2 * PIECE; ++i) ASSERT_EQ(floats[i], engine.floats[first + i]) << at;
      continue;
    }
    ASSERT_EQ(module.read(pcm.data(), PIECE), PIECE);
    for (size_t i = 0; i < 2 * PIECE; ++i)
      largest = std::max(largest, std::abs(pcm[i] - engine.pcm[first + i]));
  }
  EXPECT_LE(largest, 1);
  Module turned(bytes);
  // Ten frames are enough to have the whole first block made as floats.
  ASSERT_EQ(turned.read(floats.data(), 10), 10u);
  const std::vector<int16_t> rest = readPcm(turned, std::min(frames, 30000LL) - 10);
  constexpr size_t SECOND_BLOCK = 8192;  // the engine's block size: the first block was made as floats
  // Without more than a block of frames in rest, the loop below could compare nothing and still
  // pass.
  ASSERT_GT(rest.size(), 2 * SECOND_BLOCK);
  // rest begins at frame 10, so its value i is value 20 + i of the capture. The loop starts at i =
  // 16364, which is value 16384, the first of the second block; from there on the values must be
  // exact.
  for (size_t i = 2 * (SECOND_BLOCK - 10); i < rest.size(); ++i) ASSERT_EQ(rest[i], engine.pcm[20 + i]) << i;
}

// Seeks forward within a tick, back to the start, back a little, far forward, to a tick's first frame,
// and to just before the end; each is followed by a read compared with the render from the start.
TEST_P(EverySong, FramesReadAfterASeekAreThoseOfARenderFromTheStart) {
  const std::vector<uint8_t> bytes = GetParam().bytes();
  for (const int rate : {44100, 48000, 96000}) {
    // The reference is rendered at the same rate as the module that seeks, so frame numbers mean
    // the same in both.
    Module whole(bytes);
    whole.rateHz(rate);
    const std::vector<float> render = readFloats(whole, LONGEST_TEST_RENDER);
    const auto frames = static_cast<long long>(render.size() / 2);
    ASSERT_GT(frames, 3 * rate / 2) << "long enough to seek in";
    const long long tick = TICK * rate / 44100;
    // One module takes all the seeks in turn, so each starts from wherever the read before it
    // stopped.
    Module module(bytes);
    module.rateHz(rate);
    for (const long long target :
         {tick * 3 + 17, 0LL, rate / 2 + 5LL, frames - 4000, tick * 20, frames - 300, 1LL}) {
      const double seconds = static_cast<double>(target) / rate;
      // The seek returns the position it reached, which must be the frame asked for and not the
      // start of a tick or block near it.
      EXPECT_DOUBLE_EQ(module.seekSeconds(seconds), seconds);
      const std::vector<float> read = readFloats(module, 3000);
      // Near the end the read is short: from frames - 300 only 300 of the 3000 frames come.
      ASSERT_EQ(static_cast<long long>(read.size() / 2), std::min<long long>(3000, frames - target))
          << target;
      // Small float differences are let through here, unlike in the plain reads. 2e-6 is about a
      // fifteenth of a 16-bit unit, which is 1/32768 or about 3e-5.
      EXPECT_LE(largestDifference(render, target, read), 2e-6f)
          << "seek to frame " << target << " at " << rate;
    }
  }
}

TEST_P(EverySong, OneVersusSeveralReadsOfTheRateGiveOneLength) {
  // A song lasts as long at every rate: its frames at a rate are its seconds times the rate, within a
  // frame (each tick's fraction of a frame is carried).
  const std::vector<uint8_t> bytes = GetParam().bytes();
  Module reference(bytes);
  const double seconds = reference.durationSeconds();
  ASSERT_GT(seconds, 0);
  for (const int rate : {8000, 22050, 48000, 96000, 192000, 384000}) {
    Module module(bytes);
    module.rateHz(rate);
    // One frame of tolerance, in seconds. Asking for the duration must also leave the position
    // alone, since the count below starts from the song's first frame.
    EXPECT_NEAR(module.durationSeconds(), seconds, 1.0 / rate) << rate;
    std::vector<float> sink(2 * 65536);
    long long frames = 0;
    // Reads until a call gives 0 frames, so the total is the length actually delivered,
    // independent of the duration reported.
    for (size_t got; (got = module.read(sink.data(), 65536)) > 0;) frames += static_cast<long long>(got);
    EXPECT_NEAR(static_cast<double>(frames), seconds * rate, 1.0) << rate;
    // The tolerance is far below one frame even at 384000 Hz, so reading to the end must arrive
    // exactly at the stated duration.
    EXPECT_NEAR(module.positionSeconds(), module.durationSeconds(), 1e-9) << rate;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, EverySong, ::testing::ValuesIn(SONGS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleRead, TheSongEndsAsItsTrackerTimesItThenReadsGiveNothing) {
  Module module(threePositionMod());
  EXPECT_DOUBLE_EQ(module.durationSeconds(), static_cast<double>(MOD_FRAMES) / 44100);
  std::vector<float> buffer(2 * 100000);
  long long frames = 0;
  size_t got = 0;
  while ((got = module.read(buffer.data(), 100000)) == 100000) frames += 100000;
  // The loop counts only full reads, so the last short one is added here: a song of 23.04 seconds
  // gives ten full reads and one of about 16000 frames. A length that is an exact multiple would
  // add 0.
  EXPECT_EQ(frames + static_cast<long long>(got), MOD_FRAMES);
  EXPECT_EQ(module.read(buffer.data(), 100), 0u);
  // The empty read before this must not move the position past the end.
  EXPECT_DOUBLE_EQ(module.positionSeconds(), static_cast<double>(MOD_FRAMES) / 44100);

  Module xm(twoOrderXm());
  EXPECT_DOUBLE_EQ(xm.durationSeconds(), static_cast<double>(XM_FRAMES) / 44100);
}

TEST(ModuleRead, NoBufferIsRefused) {
  Module module(threePositionMod());
  float left[4];
  EXPECT_THROW(module.read(static_cast<float*>(nullptr), 2), ModuleError);
  // Either missing side of a planar pair is refused, even though the left buffer is there.
  EXPECT_THROW(module.read(left, static_cast<float*>(nullptr), 2), ModuleError);
  // Asking for no frames is no error and gives 0, before the end of the song as well.
  EXPECT_EQ(module.read(left, 0), 0u);
}

ModuleError::Code codeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ModuleError& e) {
    return e.code();
  }
  // Reached only when nothing was thrown; tests then compare this 0 with the code they expect.
  // Exceptions of other types pass through.
  return static_cast<ModuleError::Code>(0);
}

TEST(ModuleSeek, PastTheEndLeavesTheModuleAtItsEnd) {
  Module module(threePositionMod());
  const double end = module.durationSeconds();
  // The seek throws and still moves: the checks after it find the module at the end, with nothing
  // left to read.
  EXPECT_EQ(codeOf([&] { module.seekSeconds(end + 1); }), ModuleError::PAST_END);
  EXPECT_DOUBLE_EQ(module.positionSeconds(), end);
  float frame[2];
  EXPECT_EQ(module.read(frame, 1), 0u);
  EXPECT_DOUBLE_EQ(module.seekSeconds(end), end) << "the end itself is a place to seek to";
  EXPECT_EQ(module.read(frame, 1), 0u);
  EXPECT_DOUBLE_EQ(module.seekSeconds(1), 1.0) << "and the song can be sought back into";
  EXPECT_EQ(module.read(frame, 1), 1u);
  // Negative, NaN and infinite times are no positions at all, so they are out of range and not
  // past the end.
  for (const double bad : {-1.0, std::nan(""), HUGE_VAL})
    EXPECT_EQ(codeOf([&] { module.seekSeconds(bad); }), ModuleError::OUT_OF_RANGE) << bad;
}

TEST(ModuleSeek, ToAnOrderPositionAndRowAsTheTrackerTimesThem) {
  struct Case {
    std::vector<uint8_t> bytes;
    int order, row;
    long long frame;  // rows before it, times the ticks a row, times the frames a tick
  };
  // The second case has 2 * 64 + 17 = 145 rows before it, at 6 ticks each, so 870 ticks. The XM
  // case has 32 + 5 = 37 rows at 3 ticks each, so 111 ticks.
  const Case cases[] = {
      {threePositionMod(), 1, 0, 64 * 6 * TICK},
      {threePositionMod(), 2, 17, (2 * 64 + 17) * 6 * TICK},
      {threePositionMod(), 0, 0, 0},
      {twoOrderXm(), 1, 5, (32 + 5) * 3 * XM_TICK},
  };
  for (const Case& c : cases) {
    Module module(c.bytes);
    // Starting from 2.9 seconds makes the seeks go both ways: back to order 0 and on to order 2,
    // 17.4 seconds in.
    module.seekSeconds(2.9);
    EXPECT_DOUBLE_EQ(module.seekOrder(c.order, c.row), static_cast<double>(c.frame) / 44100);
    EXPECT_EQ(module.orderPosition(), c.order);
    EXPECT_EQ(module.row(), c.row);
    std::vector<float> row(2 * 100);
    module.read(row.data(), 100);
    EXPECT_EQ(module.row(), c.row) << "within the row";
  }
  Module module(threePositionMod());
  // Exactly one row at speed 6, so the module stops on the first frame of row 1.
  std::vector<float> buffer(2 * 6 * TICK);
  module.read(buffer.data(), 6 * TICK);
  EXPECT_EQ(module.row(), 1) << "after one row's frames, the next row";
  // The song has orders 0 to 2 and rows 0 to 63, so both calls ask for the first value beyond.
  EXPECT_EQ(codeOf([&] { module.seekOrder(3, 0); }), ModuleError::OUT_OF_RANGE);
  EXPECT_EQ(codeOf([&] { module.seekOrder(0, 64); }), ModuleError::OUT_OF_RANGE);
  EXPECT_EQ(module.orderPosition(), 0) << "a refused seek stays";
}

TEST(ModuleRate, ChangingTheRateKeepsThePositionInSeconds) {
  const std::vector<uint8_t> bytes = twoOrderXm();
  // The reference plays at 48000 Hz from its first frame, without any change of rate.
  Module at48(bytes);
  at48.rateHz(48000);
  const std::vector<float> render = readFloats(at48, 3 * 48000);
  Module module(bytes);
  // One second at 44100 Hz. After the change the same moment is frame 48000, where the comparison
  // below starts.
  std::vector<float> second(2 * 44100);
  module.read(second.data(), 44100);
  module.rateHz(48000);
  EXPECT_EQ(module.rateHz(), 48000);
  EXPECT_DOUBLE_EQ(module.positionSeconds(), 1.0);
  EXPECT_LE(largestDifference(render, 48000, readFloats(module, 2000)), 2e-6f);
  // 7999 and 384001 lie just outside the range of 8000 to 384000; the check after the loop shows
  // that a refused rate changes nothing.
  for (const int bad : {7999, 384001, -1})
    EXPECT_EQ(codeOf([&] { module.rateHz(bad); }), ModuleError::OUT_OF_RANGE);
  EXPECT_EQ(module.rateHz(), 48000);
}

TEST(ModuleRepeats, PassesPlayOnAndForEver) {
  const std::vector<uint8_t> bytes = threePositionMod();
  std::vector<float> sink(2 * 65536);
  // The limit most is what ends the loop for a song that repeats for ever, as its reads do not
  // come back empty.
  const auto framesRead = [&](Module& module, long long most) {
    long long frames = 0;
    for (size_t got;
         frames < most &&
         (got = module.read(sink.data(), std::min<size_t>(65536, static_cast<size_t>(most - frames)))) > 0;)
      frames += static_cast<long long>(got);
    return frames;
  };
  Module once(bytes);
  // The number counts the passes after the first, so 2 gives three passes in all.
  once.repeats(2);
  EXPECT_EQ(once.repeats(), 2);
  EXPECT_EQ(framesRead(once, 10 * MOD_FRAMES), 3 * MOD_FRAMES) << "two passes more";
  EXPECT_DOUBLE_EQ(once.durationSeconds(), static_cast<double>(MOD_FRAMES) / 44100)
      << "a duration is one pass";
  Module forever(bytes);
  forever.repeats(Module::REPEAT_FOREVER);
  EXPECT_EQ(framesRead(forever, 5 * MOD_FRAMES), 5 * MOD_FRAMES);
  // Seven passes in lies far beyond the duration, yet it is no error, because a song that repeats
  // for ever has no end to seek past.
  EXPECT_NO_THROW(forever.seekSeconds(static_cast<double>(7 * MOD_FRAMES) / 44100));
  EXPECT_EQ(codeOf([&] { forever.repeats(-2); }), ModuleError::OUT_OF_RANGE);
}

TEST(ModuleTempo, ATempoFactorShortensEveryTick) {
  Module module(threePositionMod());
  module.tempoFactor(2);
  // Twice the tempo halves the ticks: 23.04 seconds become 11.52, and the factor 0.5 below makes
  // them 46.08. The duration follows the factor at once, without anything being read.
  EXPECT_DOUBLE_EQ(module.durationSeconds(), static_cast<double>(MOD_FRAMES / 2) / 44100);
  module.tempoFactor(0.5);
  EXPECT_DOUBLE_EQ(module.durationSeconds(), static_cast<double>(MOD_FRAMES * 2) / 44100);
  EXPECT_EQ(codeOf([&] { module.tempoFactor(4.5); }), ModuleError::OUT_OF_RANGE);
  EXPECT_EQ(codeOf([&] { module.pitchFactor(0.2); }), ModuleError::OUT_OF_RANGE);
  // Still the last factor accepted; the refused 4.5 left it alone.
  EXPECT_DOUBLE_EQ(module.tempoFactor(), 0.5);
}

TEST(ModuleTempo, APitchFactorKeepsTheLength) {
  Module plain(twoOrderXm());
  Module raised(twoOrderXm());
  raised.pitchFactor(2);
  const std::vector<float> a = readFloats(plain, 10 * 44100);
  const std::vector<float> b = readFloats(raised, 10 * 44100);
  // Equal sizes show that the pitch left the timing alone, and the check after it that the factor
  // did change the sound.
  EXPECT_EQ(a.size(), b.size());
  EXPECT_NE(a, b);
}

TEST(ModuleSubsongs, DigitalMugicianListsItsSongsByTitle) {
  const std::vector<uint8_t> bytes = twoSongMugician();
  Module module(bytes);
  ASSERT_EQ(module.subsongs(), 2) << "the six empty songs are none";
  EXPECT_EQ(module.subsongNames(), (std::vector<std::string>{"first song", "second song"}));
  const std::vector<float> first = readFloats(module, 44100);
  // Choosing a song also goes back to its start: the second read of the first song had reached one
  // second, and the position is 0 again.
  module.subsong(1);
  EXPECT_EQ(module.subsong(), 1);
  EXPECT_DOUBLE_EQ(module.positionSeconds(), 0);
  const std::vector<float> second = readFloats(module, 44100);
  // The last argument has the engine itself play song 1, so the comparison shows that the right
  // song plays, not merely a different one.
  EXPECT_EQ(second, renderByEngine(bytes, 44100, -1, 1).floats);
  EXPECT_NE(first, second);
  EXPECT_EQ(codeOf([&] { module.subsong(2); }), ModuleError::OUT_OF_RANGE);
  EXPECT_EQ(Module(threePositionMod()).subsongs(), 1);
}

TEST(ModuleSettings, EachFormatHasItsOwnKeys) {
  Module mod(threePositionMod());
  EXPECT_EQ(mod.ctlKeys(), (std::vector<std::string>{"variant", "block_frames", "amiga.model",
                                                     "amiga.led_filter", "amiga.ntsc"}));
  EXPECT_EQ(mod.ctl("amiga.model"), "a1200");
  EXPECT_EQ(mod.ctl("amiga.led_filter"), "off");
  mod.ctl("amiga.model", "a500");
  mod.ctl("amiga.led_filter", "auto");
  EXPECT_EQ(mod.ctl("amiga.model"), "a500");
  EXPECT_EQ(mod.ctl("amiga.led_filter"), "auto");
  // The key exists and the value does not, so this is out of range; on the next line the key
  // itself is missing for this format.
  EXPECT_EQ(codeOf([&] { mod.ctl("amiga.model", "a600"); }), ModuleError::OUT_OF_RANGE);
  EXPECT_EQ(codeOf([&] { mod.ctl("interpolation", "1"); }), ModuleError::UNKNOWN_KEY);
  Module xm(twoOrderXm());
  EXPECT_EQ(xm.ctlKeys(), (std::vector<std::string>{"interpolation", "block_frames"}));
  EXPECT_EQ(xm.ctl("interpolation"), "1");
  EXPECT_EQ(codeOf([&] { xm.ctl("amiga.ntsc", "1"); }), ModuleError::UNKNOWN_KEY);
  // Numbers are passed as text and checked against the setting's range, here one that 2047 falls
  // outside.
  EXPECT_EQ(codeOf([&] { xm.ctl("block_frames", "2047"); }), ModuleError::OUT_OF_RANGE);
}

TEST(ModuleSettings, InterpolationOffIsTheEnginesPlainPathFromTheStart) {
  const std::vector<uint8_t> bytes = twoOrderXm();
  const EngineRender plain = renderByEngine(bytes, 44100 * 4, 0);
  Module module(bytes);
  std::vector<int16_t> first(2 * 44100);
  // The first second is still read with interpolation on, its default.
  module.read(first.data(), 44100);
  module.ctl("interpolation", "0");
  EXPECT_DOUBLE_EQ(module.positionSeconds(), 1.0);
  const std::vector<int16_t> rest = readPcm(module, 44100);
  // plain had interpolation off throughout. Its second second must equal what the module reads
  // after the switch, so nothing of the interpolated first second may carry over into it.
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), plain.pcm.begin() + 2 * 44100));
}

TEST(ModuleSettings, MutedVoicesAndSeparationZero) {
  for (const auto& bytes : {threePositionMod(), twoOrderXm()}) {
    Module silent(bytes);
    for (int v = 0; v < silent.voices(); ++v) silent.mute(v, true);
    EXPECT_TRUE(silent.muted(0));
    const std::vector<float> nothing = readFloats(silent, 44100);
    // Muted voices must give exact zeros, not merely quiet values.
    EXPECT_TRUE(std::all_of(nothing.begin(), nothing.end(), [](float v) { return v == 0; }));
    // Voices count from 0, so the number of voices is the first index refused.
    EXPECT_EQ(codeOf([&] { silent.mute(silent.voices(), true); }), ModuleError::OUT_OF_RANGE);

    Module mono(bytes);
    mono.stereoSeparation(0);
    const std::vector<float> frames = readFloats(mono, 44100);
    // Silence would pass the comparison of left and right too, so the loop also notes whether
    // anything sounded.
    bool sounds = false;
    for (size_t i = 0; i < frames.size(); i += 2) {
      ASSERT_EQ(frames[i], frames[i + 1]) << i;
      sounds = sounds || frames[i] != 0;
    }
    EXPECT_TRUE(sounds);
  }
}

TEST(ModuleSettings, GainOnThePcFormatsScalesEveryValue) {
  Module full(twoOrderXm());
  Module half(twoOrderXm());
  half.gain(0.5);
  const std::vector<float> a = readFloats(full, 44100);
  const std::vector<float> b = readFloats(half, 44100);
  ASSERT_EQ(a.size(), b.size());
  // Halving a float only lowers its exponent and does not round normal values, so exact equality
  // can be asked for.
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(b[i], a[i] * 0.5f) << i;
  EXPECT_EQ(codeOf([&] { half.gain(1.5); }), ModuleError::OUT_OF_RANGE);
}

TEST(ModuleMetadata, WhatTheModulesHold) {
  Module mod(threePositionMod());
  EXPECT_EQ(mod.title(), "three positions");
  EXPECT_EQ(mod.metadata("format"), mod.format());
  EXPECT_EQ(mod.voices(), 4);
  EXPECT_EQ(mod.orders(), 3);
  EXPECT_EQ(mod.patterns(), 3);
  EXPECT_EQ(mod.samples(), 2);
  ASSERT_EQ(mod.sampleNames().size(), 31u) << "one a slot";
  EXPECT_EQ(mod.sampleNames()[0], "loop");
  EXPECT_EQ(mod.sampleNames()[1], "hit");
  // The message of a MOD is made of its sample names, one a line; the first two take 4 + 1 + 3 + 1
  // = 9 characters.
  EXPECT_EQ(mod.metadata("message").substr(0, 9), "loop\nhit\n");
  EXPECT_EQ(mod.metadata("patterns"), "3");
  EXPECT_EQ(mod.speed(), 6);
  EXPECT_DOUBLE_EQ(mod.tempo(), 125);
  EXPECT_EQ(codeOf([&] { mod.metadata("composer"); }), ModuleError::UNKNOWN_KEY);
  // Every key that is listed must be answered, so a key added to the list without a value fails
  // here.
  for (const std::string& key : mod.metadataKeys()) EXPECT_NO_THROW(mod.metadata(key)) << key;

  Module xm(twoOrderXm());
  EXPECT_EQ(xm.format(), "FastTracker II");
  EXPECT_EQ(xm.instruments(), 1);
  EXPECT_EQ(xm.instrumentNames().size(), 1u);
  EXPECT_EQ(xm.patterns(), 2);
  EXPECT_EQ(xm.orders(), 2);
  EXPECT_EQ(xm.speed(), 3);
  EXPECT_DOUBLE_EQ(xm.tempo(), 150);
}

TEST(ModuleOpen, FailuresSayWhatKindAndWhy) {
  EXPECT_EQ(codeOf([] { Module(std::vector<uint8_t>(3000, 'x')); }), ModuleError::NOT_A_MODULE);
  EXPECT_EQ(codeOf([] { Module(std::vector<uint8_t>()); }), ModuleError::NOT_A_MODULE);
  EXPECT_EQ(codeOf([] { Module(nullptr, 10); }), ModuleError::OUT_OF_RANGE);
  testing::ModuleBuilder cut(1);
  // The builder makes one pattern, number 0, while the song's first position asks for pattern 1,
  // so the data ends before everything the header calls for.
  cut.sample(1, testing::ModSample{.words = 100}).position(0, 1);
  try {
    Module module(cut.build().data);
    // Opening without an exception would otherwise skip the catch and let the test pass with
    // nothing checked.
    ADD_FAILURE() << "a module cut short opened";
  } catch (const ModuleError& e) {
    EXPECT_EQ(e.code(), ModuleError::DAMAGED);
    EXPECT_STREQ(e.what(), "the module is cut short (end of data)");
  }
  const std::vector<uint8_t> mod = threePositionMod();
  const ByteStream zipped = testing::storedZip(ByteStream(mod));
  // The archive's entry is unpacked on opening, so the module inside must be recognised just as
  // when it is given directly.
  EXPECT_EQ(Module(zipped.data).format(), Module(mod).format());
}

TEST(ModuleProbe, TheFirstBytesTellTheFamily) {
  using V = Module::HeaderVerdict;
  const std::vector<uint8_t> xm = twoOrderXm();
  const std::vector<uint8_t> mod = threePositionMod();
  const ByteStream zipped = testing::storedZip(ByteStream(mod));
  const std::vector<uint8_t> junk(5000, 'x');
  struct Case {
    const char* what;
    // A reference, so the bytes have to be named variables that outlive the table, as those above
    // do.
    const std::vector<uint8_t>& bytes;
    // Only this many bytes are shown to the probe, while fileSize says how long the file claims to
    // be.
    size_t given;
    long long fileSize;
    V verdict;
    const char* family;
  };
  // A 31-sample MOD has its tag in bytes 1080 to 1083, so 1084 bytes settle the family and 500 ask
  // for more. A ZIP is merely possible, as its header does not tell what is inside. The same junk
  // is possible at a file size of 5000 but no module at 1000.
  const Case cases[] = {
      {"xm header", xm, 60, static_cast<long long>(xm.size()), V::LIKELY, "FastTracker II XM"},
      {"mod up to its tag", mod, 1084, static_cast<long long>(mod.size()), V::LIKELY, "31-sample MOD"},
      {"mod before its tag", mod, 500, static_cast<long long>(mod.size()), V::NEED_MORE, ""},
      {"zip", zipped.data, 100, zipped.length(), V::POSSIBLE, ""},
      {"tagless, big enough for a tagless format", junk, 3072, 5000, V::POSSIBLE, ""},
      {"too small for any format", junk, 1000, 1000, V::NOT_MODULE, ""},
      {"whole file given", junk, 1000, -1, V::NOT_MODULE, ""},
      {"nothing", junk, 0, 0, V::NOT_MODULE, ""},
  };
  for (const Case& c : cases) {
    const Module::HeaderProbe probe = Module::probeHeader(c.bytes.data(), c.given, c.fileSize);
    EXPECT_EQ(probe.verdict, c.verdict) << c.what;
    EXPECT_EQ(probe.family, c.family) << c.what;
  }
  EXPECT_EQ(Module::probe(mod.data(), mod.size()), Module(mod).format());
  EXPECT_EQ(Module::probe(xm.data(), xm.size()), "FastTracker II");
  EXPECT_EQ(Module::probe(junk.data(), 1000), "");
  // 2000 bytes include the tag that the header probe above goes by, but the full probe needs the
  // patterns and samples as well.
  EXPECT_EQ(Module::probe(mod.data(), 2000), "") << "a module cut short is none";
}

TEST(ModuleMove, AMovedModulePlaysOn) {
  Module module(threePositionMod());
  std::vector<float> first(2 * 1000);
  module.read(first.data(), 1000);
  Module moved = std::move(module);
  // The position moves along with the module, so playing goes on at frame 1000 and not from the
  // start.
  EXPECT_DOUBLE_EQ(moved.positionSeconds(), 1000.0 / 44100);
  EXPECT_EQ(readFloats(moved, 1000).size(), 2000u);
}

}  // namespace
}  // namespace trackplay::api_test
