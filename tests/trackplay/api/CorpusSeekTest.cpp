// Every corpus module: after seeks forward, backward and near the end, the frames read equal the same
// stretch of a render from the start. Each file says its largest difference, for the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Corpus.h"
#include "trackplay/Module.h"

namespace trackplay::api_test {
namespace {

constexpr long long WINDOW = 4096;
// Songs that never end are compared over their first two minutes, as renders of them are.
constexpr double LONGEST_SECONDS = 120;

class CorpusSeek : public ::testing::TestWithParam<std::tuple<CorpusFile, int>> {};

TEST_P(CorpusSeek, ReadsAfterSeeksEqualARenderFromTheStart) {
  const auto& [file, rate] = GetParam();
  const std::vector<uint8_t> bytes = fileBytes(file.path);
  if (Module::probe(bytes.data(), bytes.size()).empty()) GTEST_SKIP() << "no format takes " << file.path;
  Module render(bytes);
  render.rateHz(rate);
  const double duration = render.durationSeconds();
  const auto frames = std::llround((duration < 0 ? LONGEST_SECONDS : std::min(duration, 3600.0)) * rate);
  // Short songs are compared over shorter stretches.
  const long long window = std::min(WINDOW, frames / 8);
  ASSERT_GT(window, 64);
  // Forward, back, near the end, back again, and the first frames after the start.
  const std::vector<long long> targets = {frames * 2 / 5, frames / 7, frames - window / 2, frames * 3 / 4,
                                          17};

  // The render from the start, kept only where the seeks land.
  std::vector<long long> sorted = targets;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::vector<float>> windows(targets.size());
  std::vector<float> scratch(2 * 65536);
  long long at = 0;
  for (const long long target : sorted) {
    while (at < target)
      at += static_cast<long long>(
          render.read(scratch.data(), static_cast<size_t>(std::min<long long>(65536, target - at))));
    const size_t index =
        static_cast<size_t>(std::find(targets.begin(), targets.end(), target) - targets.begin());
    windows[index].resize(static_cast<size_t>(2 * window));
    const size_t got = render.read(windows[index].data(), static_cast<size_t>(window));
    windows[index].resize(2 * got);
    at += static_cast<long long>(got);
  }

  Module module(bytes);
  module.rateHz(rate);
  float largest = 0;
  std::vector<float> read(static_cast<size_t>(2 * window));
  for (size_t i = 0; i < targets.size(); ++i) {
    module.seekSeconds(static_cast<double>(targets[i]) / rate);
    const size_t got = module.read(read.data(), static_cast<size_t>(window));
    ASSERT_EQ(2 * got, windows[i].size()) << "seek to frame " << targets[i];
    for (size_t k = 0; k < 2 * got; ++k) largest = std::max(largest, std::fabs(read[k] - windows[i][k]));
  }
  std::printf("seek exactness at %d Hz: %s %s: largest difference %g\n", rate, file.folder.c_str(),
              file.path.c_str(), static_cast<double>(largest));
  EXPECT_LE(largest, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusSeek,
                         ::testing::Combine(::testing::ValuesIn(corpusFiles()),
                                            ::testing::Values(44100, 48000)),
                         [](const auto& info) {
                           return testName(std::get<0>(info.param)) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusSeek);

}  // namespace
}  // namespace trackplay::api_test
