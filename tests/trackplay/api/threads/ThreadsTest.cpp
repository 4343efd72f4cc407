// Separate modules on separate threads at once: a module of every corpus format, each rendered on a
// thread of its own while the others render, gives what it gives alone. Run it under ThreadSanitizer
// (./dev tsan) to see that the modules share no state unguarded.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "trackplay/Module.h"
#include "trackplay/api/Corpus.h"
#include "trackplay/trackplay.h"

namespace trackplay::api_test {
namespace {

constexpr int RATE = 48000;
constexpr size_t FRAMES = 8 * RATE;

// What a module gives after a seek back from further on: the calls that run the song on without mixing
// and the reads that mix it, through the C interface as a program in another language would.
std::vector<float> render(const std::vector<uint8_t>& bytes) {
  std::vector<float> frames(2 * FRAMES);
  tp_module* module = nullptr;
  size_t written = 0;
  if (tp_open(bytes.data(), bytes.size(), &module) != TP_OK) return {};
  tp_set_rate(module, RATE);
  tp_read_float(module, frames.data(), FRAMES / 2, &written);
  tp_seek(module, 20);  // past the end of a short song: it then stands at its end
  tp_seek(module, 3);
  tp_read_float(module, frames.data(), FRAMES, &written);
  tp_close(module);
  frames.resize(2 * written);
  return frames;
}

TEST(Threads, ModulesOfEveryFormatPlayAtOnceAsTheyPlayAlone) {
  // The largest module of each format's folder that a format takes (the folders of tests hold short
  // songs; the largest lasts past the seeks).
  std::map<std::string, std::vector<uint8_t>> songs;
  for (const CorpusFile& file : corpusFiles()) {
    std::vector<uint8_t> bytes = fileBytes(file.path);
    if (Module::probe(bytes.data(), bytes.size()).empty() || bytes.size() <= songs[file.folder].size())
      continue;
    songs[file.folder] = std::move(bytes);
  }
  std::erase_if(songs, [](const auto& song) { return song.second.empty(); });
  if (songs.empty()) GTEST_SKIP() << "no corpus at " << TRACKPLAY_CORPUS_DIR;

  std::map<std::string, std::vector<float>> alone;
  for (const auto& [folder, bytes] : songs) alone[folder] = render(bytes);

  std::map<std::string, std::vector<float>> together;
  for (const auto& entry : songs) together[entry.first];
  std::vector<std::thread> threads;
  for (const auto& [folder, bytes] : songs) {
    std::vector<float>& out = together[folder];
    threads.emplace_back([&out, &bytes = bytes] { out = render(bytes); });
  }
  for (std::thread& t : threads) t.join();

  for (const auto& [folder, frames] : alone) {
    EXPECT_FALSE(frames.empty()) << folder;
    EXPECT_TRUE(frames == together[folder]) << folder << " played differently beside the others";
  }
}

}  // namespace
}  // namespace trackplay::api_test
