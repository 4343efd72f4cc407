#pragma once

// The module files of the shared corpus (none when it is absent), by format folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace trackplay::api_test {

struct CorpusFile {
  std::string folder;  // the format's folder: mod, xm, fc, ...
  std::string path;
};

inline std::vector<CorpusFile> corpusFiles() {
  namespace fs = std::filesystem;
  std::vector<CorpusFile> files;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(TRACKPLAY_CORPUS_DIR, error)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || extension == ".md" || extension == ".txt" || extension == ".tsv")
      continue;
    files.push_back({entry.path().parent_path().filename().string(), entry.path().string()});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return files;
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A test name of the file's folder and name, in the characters test names may hold.
inline std::string testName(const CorpusFile& file) {
  std::string name = file.folder + "_" + std::filesystem::path(file.path).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace trackplay::api_test
