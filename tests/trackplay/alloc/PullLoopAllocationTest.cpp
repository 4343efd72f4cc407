// Once a song plays, rendering must not touch the heap: the pull loop runs on the audio path.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ModuleBuilder.h"
#include "trackplay/FileLoader.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace trackplay {
namespace {

using testing::ModSample;
using testing::ModuleBuilder;

TEST(PullLoop, RenderingAllocatesNothing) {
  // A busy song: every voice retriggers, slides, vibratos and loops; speed and tempo change.
  ModuleBuilder b(2);
  b.length(2).position(1, 1);
  b.sample(1, ModSample{.words = 300, .loopStart = 20, .loopLength = 100});
  b.sample(2, ModSample{.words = 120});
  for (int p = 0; p < 2; ++p)
    for (int row = 0; row < 64; ++row) {
      b.cell(p, row, 0, 428 - row, 1, 4, 0x48);
      b.cell(p, row, 1, row % 2 ? 214 : 0, 2, 14, 0x93);
      b.cell(p, row, 2, 320, 1, 3, 0x05);
      b.cell(p, row, 3, 0, 0, row % 8 ? 10 : 15, row % 8 ? 0x21 : 0x7D);
    }
  ByteStream bytes = b.build();
  FileLoader loader;
  auto player = loader.load(bytes);
  ASSERT_TRUE(player);
  player->loopSong = 1;
  auto output = std::make_shared<OfflineOutput>();
  player->play(output);
  output->pull();  // the output's block reaches its full size

  const long before = allocations.load();
  for (int i = 0; i < 500; ++i) output->pull();
  EXPECT_EQ(allocations.load() - before, 0);
}

}  // namespace
}  // namespace trackplay
