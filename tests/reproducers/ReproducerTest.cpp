// Inputs that once broke a fuzz target, replayed through that target's own entry point. Each folder
// here is named after a target in fuzz/; under the debug preset (ASan+UBSan) a regression shows as a
// sanitizer report, elsewhere as a crash or a hang.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
int fuzz_loader(const uint8_t* data, size_t size);
int fuzz_xm(const uint8_t* data, size_t size);
int fuzz_zip(const uint8_t* data, size_t size);
int fuzz_inflate(const uint8_t* data, size_t size);
int fuzz_api(const uint8_t* data, size_t size);
}

namespace {

using Target = int (*)(const uint8_t*, size_t);

struct Entry {
  const char* folder;
  Target target;
};

constexpr Entry TARGETS[] = {
    {"loader", fuzz_loader}, {"xm", fuzz_xm}, {"zip", fuzz_zip}, {"inflate", fuzz_inflate}, {"api", fuzz_api},
};

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Reproducers : public testing::TestWithParam<Entry> {};

TEST_P(Reproducers, EveryInputRunsCleanly) {
  const std::filesystem::path folder =
      std::filesystem::path(TRACKPLAY_SOURCE_DIR) / "tests/reproducers" / GetParam().folder;
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no reproducers for this target";
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    const std::vector<uint8_t> bytes = readFile(file.path());
    SCOPED_TRACE(file.path().filename().string());
    EXPECT_EQ(GetParam().target(bytes.data(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, Reproducers, testing::ValuesIn(TARGETS),
                         [](const testing::TestParamInfo<Entry>& info) {
                           return std::string(info.param.folder);
                         });

}  // namespace
