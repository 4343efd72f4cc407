/*
 * Composes the real score file and checks the result as bytes, as a playing song and against the
 * copy built into the game. The byte tests share composeTheSong, which reports parse and encode
 * problems as test failures, and read the module through the offset helpers. The playback test
 * instead loads the embedded bytes, so it says something about the score only as long as the
 * comparison test passes. The last test leaves the song aside and checks the synthesised
 * instruments one by one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "Compose.h"
#include "Instruments.h"
#include "ModuleBytes.h"
#include "Score.h"
#include "camerino/Musica.h"
#include "trackplay/FileLoader.h"
#include "trackplay/core/AudioOutput.h"

namespace composer {
namespace {

using namespace composer::testing;

// Problems are added as non-fatal failures, so all of them are listed in one run. Callers still
// have to check for an empty result before reading offsets from it.
std::vector<std::uint8_t> composeTheSong() {
  std::ifstream in(std::string(TRACKPLAY_SOURCE_DIR) + "/assets/musica.score", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const ParsedScore parsed = parseScore(text);
  for (const ScoreError& error : parsed.errors)
    ADD_FAILURE() << "musica.score:" << error.line << ": " << error.message;
  const EncodedModule encoded = encodeModule(compose(parsed.score));
  for (const std::string& problem : encoded.problems) ADD_FAILURE() << problem;
  return encoded.bytes;
}

// Plays the order list through as a replayer does at the default tempo of 50 ticks a second.
double secondsToPlay(const std::vector<std::uint8_t>& bytes) {
  int speed = 6;
  long ticks = 0;
  for (int position = 0; position < songLength(bytes); ++position) {
    for (int row = 0; row < 64; ++row) {
      for (int channel = 0; channel < 4; ++channel) {
        const Cell cell = cellAt(bytes, orderAt(bytes, position), row, channel);
        // A speed counts from the row it stands on, since the row's ticks are added after all four
        // channels are read. It then holds until the next change. At speed 6, a pattern lasts 64 *
        // 6 = 384 ticks, or 7.68 seconds.
        if (cell.effect == 0xF && cell.param > 0) speed = cell.param;
      }
      ticks += speed;
    }
  }
  return ticks / 50.0;
}

TEST(Song, IsAWellFormedModuleOfAMinuteToAMinuteAndAHalf) {
  const std::vector<std::uint8_t> bytes = composeTheSong();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(tag(bytes), "M.K.");
  ASSERT_GE(songLength(bytes), 1);
  // Unused order entries have to be zero because patternCount looks at all 128, and a stray number
  // would move the computed start of the sample data.
  for (int position = songLength(bytes); position < 128; ++position) EXPECT_EQ(orderAt(bytes, position), 0);

  std::size_t sampleBytes = 0;
  for (int s = 1; s <= 31; ++s) {
    const SampleHeader header = sampleHeader(bytes, s);
    sampleBytes += header.lengthWords * 2;
    // Empty slots have no data to look at; the next sample's bytes would be read in their place.
    if (header.lengthWords == 0) continue;
    EXPECT_LE(header.volume, 64) << header.name;
    EXPECT_EQ(header.finetune, 0) << header.name;
    // A loop starts after the first word and ends inside the sample, or the sample plays once.
    if (header.loopLengthWords > 1) {
      EXPECT_GT(header.loopStartWords, 0) << header.name;
      // The sum may equal the length, since a loop is allowed to end exactly at the sample's end.
      EXPECT_LE(header.loopStartWords + header.loopLengthWords, header.lengthWords) << header.name;
    } else {
      EXPECT_EQ(header.loopStartWords, 0) << header.name;
    }
    const std::size_t data = sampleDataOffset(bytes, s);
    // Both bytes of the first word must be silent.
    EXPECT_EQ(bytes.at(data), 0) << header.name << " starts with a click";
    EXPECT_EQ(bytes.at(data + 1), 0) << header.name << " starts with a click";
  }
  // An exact size rules out gaps and trailing bytes.
  EXPECT_EQ(bytes.size(), 1084 + patternCount(bytes) * 1024u + sampleBytes);

  const double seconds = secondsToPlay(bytes);
  EXPECT_GE(seconds, 60.0);
  EXPECT_LE(seconds, 90.0);
}

TEST(Song, HasArpeggiosAndAvoidsEffectsOnlyOneOfTheFamilysReplayersKnows) {
  const std::vector<std::uint8_t> bytes = composeTheSong();
  ASSERT_FALSE(bytes.empty());
  std::set<int> channelsWithNotes;
  int arpeggioRows = 0;
  // Each pattern is visited once, however often the order plays it, so the counts below are about
  // written rows and not about playing time.
  for (int pattern = 0; pattern < patternCount(bytes); ++pattern) {
    for (int row = 0; row < 64; ++row) {
      for (int channel = 0; channel < 4; ++channel) {
        const Cell cell = cellAt(bytes, pattern, row, channel);
        if (cell.period != 0) channelsWithNotes.insert(channel);
        // Effect 0 with a parameter of 0 is an empty cell; only a nonzero parameter makes it an
        // arpeggio.
        if (cell.effect == 0 && cell.param != 0) ++arpeggioRows;
        // Tremolo, sample offsets, extended commands and tempos play differently (or not at all) on the
        // older replayers of the format, so the song sounds the same whichever one the detector picks.
        EXPECT_TRUE(cell.effect != 7 && cell.effect != 8 && cell.effect != 9 && cell.effect != 0xE &&
                    !(cell.effect == 0xF && cell.param >= 32))
            << "pattern " << pattern << " row " << row << " channel " << channel;
      }
    }
  }
  EXPECT_EQ(channelsWithNotes.size(), 4u);
  EXPECT_GT(arpeggioRows, 64);
}

TEST(Song, TheGameEmbedsWhatTheScoreComposesTo) {
  const std::vector<std::uint8_t> bytes = composeTheSong();
  const std::vector<std::uint8_t> embedded(camerino::musicaData(),
                                           camerino::musicaData() + camerino::musicaSize());
  // Comparing inside EXPECT_TRUE keeps a failure short: it prints the two sizes instead of the
  // bytes. Any change to the score that alters the module fails here until the embedded copy is
  // made again.
  EXPECT_TRUE(bytes == embedded) << "the embedded song has " << embedded.size() << " bytes, the score makes "
                                 << bytes.size();
}

TEST(Song, TheFormatDetectorTakesTheEmbeddedSongAndPlaysItToItsEndWithoutClipping) {
  trackplay::ByteStream stream(
      std::vector<std::uint8_t>(camerino::musicaData(), camerino::musicaData() + camerino::musicaSize()));
  trackplay::FileLoader loader;
  const std::shared_ptr<trackplay::CorePlayer> player = loader.load(stream);
  ASSERT_NE(player, nullptr);

  auto output = std::make_shared<trackplay::OfflineOutput>();
  player->play(output);
  // A ceiling of 120 seconds in frames, so a song that never stops fails the test instead of
  // hanging it.
  const long long limit = 120LL * trackplay::OUTPUT_RATE;
  float openingPeak = 0.0f;
  float peak = 0.0f;
  while (output->isRunning() && output->framesRendered() < limit) {
    // This is taken before the pull, so a block that begins within the first three seconds counts
    // as a whole.
    const bool opening = output->framesRendered() < 3LL * trackplay::OUTPUT_RATE;
    const trackplay::AudioBlock& block = output->pull();
    // Each frame holds two samples, one per stereo side.
    for (int i = 0; i < block.frames() * 2; ++i) {
      peak = std::max(peak, std::abs(block.data()[i]));
      if (opening) openingPeak = std::max(openingPeak, std::abs(block.data()[i]));
    }
  }
  EXPECT_FALSE(output->isRunning()) << "the song never ended";
  const double seconds = static_cast<double>(output->framesRendered()) / trackplay::OUTPUT_RATE;
  EXPECT_GE(seconds, 60.0);
  EXPECT_LE(seconds, 90.0);
  EXPECT_GT(openingPeak, 0.1f) << "the first seconds are silent";
  // The margin below 1.0 shows that the mix itself stays in range, since a clamped signal would
  // sit at the limit.
  EXPECT_LT(peak, 0.95f) << "the loudest moment reaches the clamp";
}

TEST(Instruments, LoopsJoinWithoutAJumpAndSoundsUseTheByteRange) {
  for (const char* name : {"pluck", "pulse", "pad", "chip", "bell", "kick", "snare", "hat"}) {
    const ModSample sample = synthesise(*voiceNamed(name), name, 64);
    int peak = 0;
    for (std::int8_t value : sample.data) peak = std::max(peak, std::abs(static_cast<int>(value)));
    // Nearly the full range of a signed byte has to be used, as quiet data would lose resolution.
    EXPECT_GE(peak, 120) << name;
    // One-shot sounds have no seam to check.
    if (sample.loopLength == 0) continue;
    // The step from the loop's last byte back to its first is no bigger than the steps within the loop.
    const auto at = [&](int i) { return static_cast<int>(sample.data.at(i)); };
    const int loopEnd = sample.loopStart + sample.loopLength;
    int largestStep = 0;
    for (int i = sample.loopStart; i + 1 < loopEnd; ++i)
      largestStep = std::max(largestStep, std::abs(at(i + 1) - at(i)));
    // The largest step inside the loop is the measure, so a bright waveform may have a bigger seam
    // than a smooth one.
    EXPECT_LE(std::abs(at(sample.loopStart) - at(loopEnd - 1)), largestStep) << name;
    // Nothing may follow the loop.
    EXPECT_EQ(loopEnd, static_cast<int>(sample.data.size())) << name;
  }
}

}  // namespace
}  // namespace composer
