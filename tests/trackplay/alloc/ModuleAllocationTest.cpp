// A host reads a Module from its audio thread, where nothing may wait on the heap.
#include <gtest/gtest.h>

#include "AllocationCount.h"
#include "trackplay/Module.h"
#include "trackplay/api/TestSongs.h"

namespace trackplay {
namespace {

// From the first read on, reading (every form, in pieces of any size, with the PC formats' gain and
// separation at work) and seeking forward allocate nothing.
TEST(ModuleAllocation, ReadsAndForwardSeeksAllocateNothing) {
  for (const std::vector<uint8_t>& bytes : {api_test::threePositionMod(), api_test::twoOrderXm()}) {
    Module module(bytes);
    module.rateHz(48000);
    module.repeats(Module::REPEAT_FOREVER);
    module.gain(0.75);
    module.stereoSeparation(0.5);
    std::vector<float> floats(2 * 5000);
    std::vector<int16_t> pcm(2 * 5000);
    module.read(floats.data(), 1);
    const long before = allocationsSoFar();
    for (int i = 0; i < 100; ++i) {
      const size_t frames = static_cast<size_t>(1 + i * 37 % 5000);
      module.read(floats.data(), frames);
      module.read(pcm.data(), frames);
      module.read(floats.data(), floats.data() + 5000, frames / 2);
      module.read(pcm.data(), pcm.data() + 5000, frames / 2);
      if (i % 10 == 0) module.seekSeconds(module.positionSeconds() + 0.7);
    }
    EXPECT_EQ(allocationsSoFar() - before, 0) << module.format();
  }
}

}  // namespace
}  // namespace trackplay
