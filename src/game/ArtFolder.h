#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace camerino {

// Where the game's art (library.json and its drawings) is found when no --art names it. An installed
// game keeps it in PREFIX/share/camerino/art beside PREFIX/bin/camerino, so the installed tree can be
// moved as a whole; a game run from the build tree it was built in uses the source tree's art.
struct ArtFolder {
  static constexpr const char* LIBRARY_FILE = "library.json";

  // The folders tried, in order, for the program at `executable`: the installed layout relative to it,
  // then `sourceArt` if `executable` lies inside `buildTree`.
  static std::vector<std::filesystem::path> candidates(const std::filesystem::path& executable,
                                                       const std::filesystem::path& buildTree,
                                                       const std::filesystem::path& sourceArt);

  struct Found {
    std::filesystem::path folder;              // empty when no candidate holds the library
    std::vector<std::filesystem::path> tried;  // every candidate, in the order tried
    std::string missing() const;               // a one-line message naming where it looked
  };
  static Found find(const std::vector<std::filesystem::path>& candidates);

  // The search for this program: its own location (from /proc/self/exe) and the build tree it was
  // compiled in.
  static Found findForThisProgram();
};

}  // namespace camerino
