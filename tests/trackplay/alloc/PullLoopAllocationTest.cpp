// Once a song plays, rendering must not touch the heap: the pull loop runs on the audio path.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "AllocationCount.h"
#include "DMBuilder.h"
#include "ModuleBuilder.h"
#include "trackplay/FileLoader.h"
#include "trackplay/deltamusic/DeltaBuilders.h"
#include "trackplay/fasttracker/F2Player.h"
#include "trackplay/fasttracker/XmBuilder.h"
#include "trackplay/soundfx/SfxBuilder.h"

namespace {
// Counts the heap allocations of the test program through a replaced global operator new and holds
// playback to none. Each measurement loads a built song, sets it looping and pulls one block
// before it notes the count, so loading and the growth of the output's buffer stay outside. More
// blocks are then pulled, or stretches skipped, and the difference is compared with 0. The songs
// are built to keep many replay paths busy at once. The counter belongs to the whole program, so
// an allocation on another thread between the two readings would count too.
std::atomic<long> allocations{0};
}

// Has external linkage, unlike the counter, so that other test sources can read the count through
// AllocationCount.h.
long allocationsSoFar() { return allocations.load(); }

// Replacing this form covers the default array and nothrow forms as well, since they forward to
// it. Direct calls to malloc are not counted.
void* operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would read as out of memory here, while new must give a
  // non-null pointer even for size 0; hence the one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Has to be replaced together with operator new: that memory comes from malloc, so it must go back
// through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace trackplay {
namespace {

using testing::ModSample;
using testing::ModuleBuilder;

// Heap allocations while the looped song renders blocks, once the output's block has reached its
// full size; -1 if no replayer took the module.
long allocationsWhileRendering(ByteStream bytes, int blocks) {
  FileLoader loader;
  auto player = loader.load(bytes);
  // -1 differs from the expected 0, so a song that no replayer takes fails the test instead of
  // passing as free of allocations.
  if (!player) return -1;
  player->loopSong = 1;
  auto output = std::make_shared<OfflineOutput>();
  player->play(output);
  output->pull();
  const long before = allocations.load();
  for (int i = 0; i < blocks; ++i) output->pull();
  return allocations.load() - before;
}

// A busy song: every voice retriggers, slides, vibratos and loops; speed and tempo change.
ByteStream busyMod() {
  ModuleBuilder b(2);
  b.length(2).position(1, 1);
  b.sample(1, ModSample{.words = 300, .loopStart = 20, .loopLength = 100});
  b.sample(2, ModSample{.words = 120});
  for (int p = 0; p < 2; ++p)
    for (int row = 0; row < 64; ++row) {
      // The period falls from 428 at row 0 to 365 at row 63, so every row strikes a new pitch,
      // under vibrato (effect 4).
      b.cell(p, row, 0, 428 - row, 1, 4, 0x48);
      // Even rows carry no period, odd rows 214; effect 14 with 0x93 strikes the note again every
      // 3 ticks on both.
      b.cell(p, row, 1, row % 2 ? 214 : 0, 2, 14, 0x93);
      b.cell(p, row, 2, 320, 1, 3, 0x05);
      // Rows 0, 8, 16 and so on send effect 15 with 0x7D, which is 125 and so a tempo, since
      // speeds lie below 32. The seven rows between slide the volume.
      b.cell(p, row, 3, 0, 0, row % 8 ? 10 : 15, row % 8 ? 0x21 : 0x7D);
    }
  return b.build();
}

// An XM whose notes retrigger (crossfades), with volume envelopes (ramps) and a ping-pong loop.
ByteStream busyXm() {
  test::XmModule m;
  m.channels = 2;
  m.instruments[0].samples[0].loopStart = 200;
  m.instruments[0].samples[0].loopLen = 600;
  m.instruments[0].samples[0].type = 2;
  m.instruments[0].volPoints = {{0, 64}, {6, 10}, {12, 40}};
  m.instruments[0].volFlags = F2Player::ENVELOPE_ON;
  std::vector<F2Row> rows(64 * 2);
  for (size_t row = 0; row < 64; ++row) {
    // Rows are stored one after another with the channels side by side, so channel c of a row is
    // at row * 2 + c. The note climbs through twelve semitones and starts over.
    rows[row * 2] = {test::C4 + static_cast<int>(row % 12), 1, 0, 0x4, 0x37};
    // Effect 0xE with 0x92 strikes the note again every 2 ticks.
    rows[row * 2 + 1] = {test::C4 - 12, 1, 0, 0xE, 0x92};
  }
  m.patterns = {test::rowsOf(rows)};
  return m.stream();
}

// Heap allocations while the looped song is skipped through at the given rate, with a tick observer.
long allocationsWhileSkipping(ByteStream bytes, int rate) {
  FileLoader loader;
  auto player = loader.load(bytes);
  if (!player) return -1;
  player->loopSong = 1;
  player->hardware->rate(rate);
  // Proves that the observer ran: if no tick was reported, the function returns -2 and the
  // expected 0 is missed.
  long long ticks = 0;
  player->hardware->onTick([&ticks](long long) { ++ticks; });
  auto output = std::make_shared<OfflineOutput>();
  player->play(output);
  output->pull();
  const long before = allocations.load();
  // The lengths grow from rate to rate + 48853 in steps of 997, so the skips end at differing
  // places within a tick.
  for (int i = 0; i < 50; ++i) player->hardware->skip(rate + i * 997);
  // Inside the measured stretch, so that going back from skipping to rendering is covered as well.
  output->pull();
  const long made = allocations.load() - before;
  return ticks > 0 ? made : -2;
}

TEST(PullLoop, RenderingAllocatesNothing) { EXPECT_EQ(allocationsWhileRendering(busyMod(), 500), 0); }

TEST(PullLoop, SkippingAllocatesNothing) {
  for (const int rate : {OUTPUT_RATE, 96000}) {
    EXPECT_EQ(allocationsWhileSkipping(busyMod(), rate), 0) << rate;
    EXPECT_EQ(allocationsWhileSkipping(busyXm(), rate), 0) << rate;
  }
}

TEST(PullLoop, SevenVoiceSoftwareMixAllocatesNothing) {
  // Voices 3 to 6 mix sampled sounds, voices 0 to 2 play waveforms under wave effects and arpeggios.
  using Position = std::array<std::pair<int, int>, 4>;
  testing::DMBuilder b(testing::DMBuilder::V2, 2);
  b.song(0, 0x12, {Position{{{0, 0}, {0, 5}, {0, -5}, {0, 0}}}});
  b.song(1, 0x12, {Position{{{1, 0}, {1, 3}, {1, 7}, {1, -12}}}});
  b.wave(testing::flatWave(-128)).wave(testing::waveOf([](int k) { return 2 * k - 128; }));
  b.wave(testing::waveOf([](int k) { return k < 64 ? 90 : -90; }));
  std::vector<int> data;
  // 13 is odd, so the sequence runs through all 256 values from -128 to 127 before it repeats:
  // -128, -115, -102 and so on.
  for (int i = 0; i < 4000; ++i) data.push_back(i * 13 % 256 - 128);
  b.sampleData(data);
  b.sample({.start = 0, .end = 4000, .loop = 1000});
  b.instrument(
      {.wave = 2, .volume = 0, .volumeSpeed = 1, .arpeggio = 1, .effect = 8, .source1 = 1, .source2 = 1});
  b.instrument({.wave = 32, .volume = 0, .volumeSpeed = 1});
  b.arpeggio(1, {0, 4, 7});
  // Steps of 3 make odd and even rows alternate, so effect 74 below comes on every second note:
  // row 3 has it, row 6 does not, row 9 does.
  for (int row = 0; row < 64; row += 3) {
    b.cell(0, row, {.note = 20 + row % 12, .instrument = 1});
    b.cell(1, row, {.note = 10 + row % 24, .instrument = 2, .effect = row % 2 ? 74 : 0, .param = 4});
  }
  EXPECT_EQ(allocationsWhileRendering(b.build(), 200), 0);
}

// The synthesizer-style replayers rewrite waveforms and instruments as they play; none of it may
// allocate.
TEST(PullLoop, SoundFxAndDeltaMusicRenderWithoutAllocating) {
  testing::SfxBuilder fx;
  fx.sample(1, testing::SfxSample{.size = 400, .words = 200, .loopStart = 10, .loopWords = 50});
  for (int row = 0; row < 64; ++row) {
    fx.cell(0, row, 0, row % 4 ? 0 : 428, 1, 9, 0x21);
    fx.cell(0, row, 1, 320, 1, row % 2 ? 7 : 8, 0x23);
    fx.cell(0, row, 2, row % 3 ? -3 : 214, 1, 1, 0x37);
  }
  testing::D1Module d1;
  d1.instruments[0] = testing::D1Instrument{.attackStep = 8,
                                            .decayStep = 2,
                                            .volume = 30,
                                            .vibratoStep = 2,
                                            .vibratoLen = 3,
                                            .synth = true,
                                            .table = {0, 1, -127, 2, -1, 0}};
  // The third value of the rows runs from 1 to 8 twice over the sixteen rows.
  for (int row = 0; row < 16; ++row)
    d1.rows[static_cast<size_t>(row)] = testing::DmRow{40 + row, 0, row % 8 + 1, 3};
  testing::D2Module d2;
  d2.lists[0] = {testing::DmStep{0, 0}};
  d2.lists[1] = {testing::DmStep{0, 12}};
  d2.instruments[0].volumes = {40, 255, 1, 8, 100, 0};
  d2.instruments[0].vibratos = {2, 3, 1};
  d2.instruments[0].table = {0, 1, 255, 0};
  // Here the third value runs from 0 to 8 and then from 0 to 6.
  for (int row = 0; row < 16; ++row)
    d2.rows[static_cast<size_t>(row)] = testing::DmRow{30 + row, 0, row % 9, 2};
  for (ByteStream bytes : {fx.build(), d1.build(), d2.build()}) {
    FileLoader loader;
    auto player = loader.load(bytes);
    // Leaves the whole test at the first song that is not taken, as the player is used right
    // below.
    ASSERT_TRUE(player);
    SCOPED_TRACE(loader.tracker());
    player->loopSong = 1;
    auto output = std::make_shared<OfflineOutput>();
    player->play(output);
    output->pull();
    const long before = allocations.load();
    for (int i = 0; i < 200; ++i) output->pull();
    EXPECT_EQ(allocations.load() - before, 0);
  }
}

}  // namespace
}  // namespace trackplay
