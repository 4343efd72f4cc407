// Where the game finds its art without --art: beside the installed program first (so an installed tree
// can be moved), then the source tree, but only for a program run from inside its build tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/ArtFolder.h"

namespace camerino {
namespace {

namespace fs = std::filesystem;

class ArtFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("camerino_art_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }

  // A folder holding a library file, as the art folder of an install or of the sources does.
  fs::path artAt(const std::string& relative) const {
    const fs::path folder = root / relative;
    fs::create_directories(folder);
    std::ofstream(folder / ArtFolder::LIBRARY_FILE) << "{}";
    return folder;
  }

  fs::path root;
};

struct Case {
  const char* name;
  const char* executable;  // relative to the test's folder
  bool installedArt;       // PREFIX/share/camerino/art exists beside the executable's bin/
  bool sourceArt;          // the source tree's art exists
  const char* wantFound;   // relative to the test's folder; "" for none
  std::vector<std::string> wantTried;
};

TEST_F(ArtFolderTest, InstalledLayoutFirstThenTheSourceTreeOnlyFromTheBuildTree) {
  const std::vector<Case> cases = {
      {"installed and moved",
       "moved/bin/camerino",
       true,
       true,
       "moved/share/camerino/art",
       {"moved/share/camerino/art"}},
      {"installed, art removed: no fallback outside the build tree",
       "moved/bin/camerino",
       false,
       true,
       "",
       {"moved/share/camerino/art"}},
      {"just built: the source tree's art",
       "build/apps/camerino/camerino",
       false,
       true,
       "source/art",
       {"build/apps/share/camerino/art", "source/art"}},
      {"a folder that only starts like the build tree is outside it",
       "build-other/bin/camerino",
       false,
       true,
       "",
       {"build-other/share/camerino/art"}},
      {"installed inside the build tree: the install wins",
       "build/prefix/bin/camerino",
       true,
       true,
       "build/prefix/share/camerino/art",
       {"build/prefix/share/camerino/art"}},
      {"just built, sources gone",
       "build/apps/camerino/camerino",
       false,
       false,
       "",
       {"build/apps/share/camerino/art", "source/art"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::create_directories(root / "build");
    const fs::path executable = root / c.executable;
    if (c.installedArt)
      artAt((fs::path(c.executable).parent_path().parent_path() / "share/camerino/art").string());
    if (c.sourceArt) artAt("source/art");

    const ArtFolder::Found found =
        ArtFolder::find(ArtFolder::candidates(executable, root / "build", root / "source/art"));
    EXPECT_EQ(found.folder, *c.wantFound ? root / c.wantFound : fs::path());
    std::vector<std::string> tried;
    for (const fs::path& folder : found.tried) tried.push_back(folder.lexically_relative(root).string());
    EXPECT_EQ(tried, c.wantTried);
  }
}

TEST_F(ArtFolderTest, TheMessageForMissingArtNamesEveryFolderTriedAndTheWayOut) {
  const fs::path executable = root / "build/apps/camerino/camerino";
  const ArtFolder::Found found =
      ArtFolder::find(ArtFolder::candidates(executable, root / "build", root / "source/art"));
  ASSERT_TRUE(found.folder.empty());
  const std::string message = found.missing();
  EXPECT_NE(message.find("library.json"), std::string::npos) << message;
  EXPECT_NE(message.find((root / "build/apps/share/camerino/art").string()), std::string::npos) << message;
  EXPECT_NE(message.find((root / "source/art").string()), std::string::npos) << message;
  EXPECT_NE(message.find("--art DIR"), std::string::npos) << message;
}

}  // namespace
}  // namespace camerino
