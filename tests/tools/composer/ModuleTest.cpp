/*
 * Builds a small module in memory, encodes it and checks the outcome from both sides. The first
 * test reads the bytes back through the offset helpers, so encoder and reader share no layout
 * code. The second spoils one thing at a time in the same module and expects a named problem and
 * no bytes. Both depend on smallModule being valid as it stands.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Module.h"
#include "ModuleBytes.h"

namespace composer {
namespace {

using namespace composer::testing;

// The data is a rising ramp centred on zero, so the first and last bytes tell samples apart: 40
// bytes run from -20 to 19, 6 bytes from -3 to 2. Loop bounds are in bytes here.
ModSample smallSample(const std::string& name, int bytes, int loopStart = 0, int loopLength = 0) {
  ModSample sample;
  sample.name = name;
  sample.volume = 40;
  for (int i = 0; i < bytes; ++i) sample.data.push_back(static_cast<std::int8_t>(i - bytes / 2));
  sample.loopStart = loopStart;
  sample.loopLength = loopLength;
  return sample;
}

// Seventeen samples, so that sample numbers above 15 exercise the split of the number across the cell.
Module smallModule() {
  Module module;
  module.title = "test song";
  // The loop ends exactly at the sample's end, 8 + 32 = 40, so moving its start by one word
  // already runs past it.
  module.samples.push_back(smallSample("looped", 40, 8, 32));
  for (int s = 2; s <= 17; ++s) module.samples.push_back(smallSample("once" + std::to_string(s), 6));
  module.patterns.resize(2);
  module.patterns[0][0][0] = {1, 428, 0x0, 0x47};
  // This is the very last cell of the last pattern, so a wrong row or channel stride shows up
  // here.
  module.patterns[1][63][3] = {17, 113, 0xC, 64};
  module.order = {1, 0, 1};
  return module;
}

TEST(ModuleEncoder, LaysOutHeadersOrderPatternsAndSampleData) {
  const EncodedModule encoded = encodeModule(smallModule());
  ASSERT_TRUE(encoded.problems.empty()) << encoded.problems.front();
  const auto& bytes = encoded.bytes;

  EXPECT_EQ(textAt(bytes, 0, 20), "test song");
  EXPECT_EQ(tag(bytes), "M.K.");
  EXPECT_EQ(songLength(bytes), 3);
  EXPECT_EQ(orderAt(bytes, 0), 1);
  EXPECT_EQ(orderAt(bytes, 1), 0);
  EXPECT_EQ(orderAt(bytes, 2), 1);
  // Entries past the song length are zero.
  EXPECT_EQ(orderAt(bytes, 3), 0);
  EXPECT_EQ(patternCount(bytes), 2);
  // Headers, two patterns, the 40-byte sample and sixteen of 6 bytes, with nothing between or
  // after them.
  EXPECT_EQ(bytes.size(), 1084u + 2 * 1024 + 40 + 16 * 6);

  const SampleHeader looped = sampleHeader(bytes, 1);
  EXPECT_EQ(looped.name, "looped");
  EXPECT_EQ(looped.lengthWords, 20);
  EXPECT_EQ(looped.finetune, 0);
  EXPECT_EQ(looped.volume, 40);
  EXPECT_EQ(looped.loopStartWords, 4);
  EXPECT_EQ(looped.loopLengthWords, 16);
  const SampleHeader once = sampleHeader(bytes, 17);
  EXPECT_EQ(once.lengthWords, 3);
  EXPECT_EQ(once.loopStartWords, 0);
  // A sample without a loop is written with a loop length of one word, not zero.
  EXPECT_EQ(once.loopLengthWords, 1);
  EXPECT_EQ(sampleHeader(bytes, 18).lengthWords, 0);
  EXPECT_EQ(sampleHeader(bytes, 31).name, "");

  const Cell arpeggio = cellAt(bytes, 0, 0, 0);
  EXPECT_EQ(arpeggio.sample, 1);
  EXPECT_EQ(arpeggio.period, 428);
  EXPECT_EQ(arpeggio.effect, 0x0);
  EXPECT_EQ(arpeggio.param, 0x47);
  const Cell last = cellAt(bytes, 1, 63, 3);
  EXPECT_EQ(last.sample, 17);
  EXPECT_EQ(last.period, 113);
  EXPECT_EQ(last.effect, 0xC);
  EXPECT_EQ(last.param, 64);
  EXPECT_EQ(cellAt(bytes, 1, 0, 0).period, 0);

  // Each sample's bytes follow the patterns in sample order.
  EXPECT_EQ(static_cast<std::int8_t>(bytes[sampleDataOffset(bytes, 1)]), -20);
  EXPECT_EQ(static_cast<std::int8_t>(bytes[sampleDataOffset(bytes, 2)]), -3);
  EXPECT_EQ(static_cast<std::int8_t>(bytes.back()), 2);
}

// Each case pairs a fragment of the expected message with the change that should provoke it.
TEST(ModuleEncoder, RefusesModulesThatReadersWouldMisread) {
  struct Case {
    const char* problem;
    std::function<void(Module&)> spoil;
  };
  const Case cases[] = {
      {"title", [](Module& m) { m.title = "a title of more than twenty"; }},
      {"sample 1 name", [](Module& m) { m.samples[0].name = "caf\xC3\xA9"; }},
      {"more than 31 samples", [](Module& m) { m.samples.resize(32, m.samples[1]); }},
      {"even count", [](Module& m) { m.samples[0].data.push_back(0); }},
      {"volume", [](Module& m) { m.samples[1].volume = 65; }},
      {"whole words", [](Module& m) { m.samples[0].loopLength = 31; }},
      {"after the first word", [](Module& m) { m.samples[0].loopStart = 0; }},
      {"runs past", [](Module& m) { m.samples[0].loopStart = 10; }},
      {"missing sample", [](Module& m) { m.patterns[0][5][1].sample = 18; }},
      {"period", [](Module& m) { m.patterns[0][5][1].period = 430; }},
      {"effect", [](Module& m) { m.patterns[0][5][1].effect = 16; }},
      {"1 to 64 patterns", [](Module& m) { m.patterns.resize(65); }},
      {"1 to 128 positions", [](Module& m) { m.order.clear(); }},
      {"1 to 128 positions", [](Module& m) { m.order.assign(129, 0); }},
      {"does not exist", [](Module& m) { m.order.push_back(2); }},
      {"never played",
       [](Module& m) {
         // Pattern 1 is left without a position in the order.
         m.order = {0, 0};
       }},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh module, so changes don't add up.
    Module module = smallModule();
    c.spoil(module);
    const EncodedModule encoded = encodeModule(module);
    EXPECT_TRUE(encoded.bytes.empty()) << c.problem;
    ASSERT_FALSE(encoded.problems.empty()) << c.problem;
    // Only the first problem is compared, so a change that breaks several rules also fixes which
    // one is reported first.
    EXPECT_NE(encoded.problems.front().find(c.problem), std::string::npos)
        << "expected '" << c.problem << "', got '" << encoded.problems.front() << "'";
  }
}

}  // namespace
}  // namespace composer
