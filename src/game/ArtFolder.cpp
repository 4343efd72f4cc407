/*
 * Turns the running executable's path into an ordered list of folders and takes the first that
 * holds the library file; a failed search comes back as an empty folder plus the places tried.
 */
#include "game/ArtFolder.h"

#include <system_error>

namespace camerino {

namespace fs = std::filesystem;

namespace {

// PREFIX/bin/camerino keeps its art in PREFIX/share/camerino/art.
constexpr const char* INSTALLED_ART = "share/camerino/art";

bool isInside(const fs::path& path, const fs::path& folder) {
  std::error_code error;
  const fs::path absolutePath = fs::weakly_canonical(path, error);
  if (error) return false;
  const fs::path absoluteFolder = fs::weakly_canonical(folder, error);
  if (error || absoluteFolder.empty()) return false;
  // Whole path components are compared: from /a/build, /a/build2/x becomes ../build2/x and is
  // outside, while the folder itself becomes "." and counts as inside.
  const fs::path relative = absolutePath.lexically_relative(absoluteFolder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::vector<fs::path> ArtFolder::candidates(const fs::path& executable, const fs::path& buildTree,
                                            const fs::path& sourceArt) {
  std::vector<fs::path> folders;
  // Going up twice drops the file name and its directory: /opt/bin/camerino gives
  // /opt/share/camerino/art.
  if (executable.has_parent_path()) folders.push_back(executable.parent_path().parent_path() / INSTALLED_ART);
  if (!buildTree.empty() && isInside(executable, buildTree)) folders.push_back(sourceArt);
  return folders;
}

ArtFolder::Found ArtFolder::find(const std::vector<fs::path>& candidates) {
  Found found;
  for (const fs::path& folder : candidates) {
    found.tried.push_back(folder);
    std::error_code error;
    // With the error code, a folder that cannot be examined counts as a miss instead of throwing.
    if (fs::is_regular_file(folder / LIBRARY_FILE, error)) {
      found.folder = folder;
      break;
    }
  }
  return found;
}

std::string ArtFolder::Found::missing() const {
  std::string message = std::string("cannot find the game's art (") + LIBRARY_FILE + ")";
  for (size_t i = 0; i < tried.size(); ++i)
    message += (i == 0 ? ": looked in " : " and in ") + tried[i].string();
  return message + "; name its folder with --art DIR";
}

ArtFolder::Found ArtFolder::findForThisProgram() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  // If the link cannot be read, the empty path has no parent, so no installed folder is proposed.
  return find(candidates(error ? fs::path() : executable, CAMERINO_BUILD_TREE, CAMERINO_SOURCE_ART));
}

}  // namespace camerino
