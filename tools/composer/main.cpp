// composer SCORE OUTPUT: builds a four-voice module from a text score.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "Compose.h"
#include "Module.h"
#include "Score.h"

namespace {

// Binary mode hands the parser the bytes as stored, line endings included. An empty file still
// returns true with empty text.
bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Replaces an existing file. If the open fails, the write does nothing and the stream stays
// failed, so the single test at the end covers both steps.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // argc counts the program name, so two arguments make 3. Wrong usage exits with 2, later
  // failures with 1.
  if (argc != 3) {
    std::cerr << "usage: composer SCORE OUTPUT.mod\n";
    return 2;
  }
  const std::string scorePath = argv[1];
  const std::string outputPath = argv[2];
  std::string text;
  if (!readFile(scorePath, text)) {
    std::cerr << scorePath << ": cannot read the score\n";
    return 1;
  }
  const composer::ParsedScore parsed = composer::parseScore(text);
  // Every parse error is printed before giving up, so one run shows them all.
  for (const composer::ScoreError& error : parsed.errors) {
    std::cerr << scorePath << ':' << error.line << ": " << error.message << '\n';
  }
  if (!parsed.errors.empty()) return 1;

  const composer::Module module = composer::compose(parsed.score);
  const composer::EncodedModule encoded = composer::encodeModule(module);
  for (const std::string& problem : encoded.problems) std::cerr << scorePath << ": " << problem << '\n';
  // Stopping before writeFile leaves an earlier output file untouched.
  if (!encoded.problems.empty()) return 1;
  if (!writeFile(outputPath, encoded.bytes)) {
    std::cerr << outputPath << ": cannot write the module\n";
    return 1;
  }
  std::ostringstream summary;
  // With std::fixed this means one decimal, so 83.27 seconds prints as 83.3.
  summary.precision(1);
  summary << std::fixed << outputPath << ": " << module.order.size() << " positions, "
          << module.patterns.size() << " patterns, " << module.samples.size() << " samples, "
          << composer::playingSeconds(module) << " s, " << encoded.bytes.size() << " bytes\n";
  std::cout << summary.str();
  return 0;
}
