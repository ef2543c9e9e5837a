#include "engine/project_kinds.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pelk::engine {
namespace {

namespace fs = std::filesystem;
using pelk::testing::TempDir;
using pelk::testing::write_file;

class ProjectKinds : public ::testing::Test {
 protected:
  void files(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      std::string name = n;
      // A name ending in "/" becomes a folder; any other becomes a file holding "{}".
      if (name.back() == '/')
        fs::create_directories(dir / name);
      else
        write_file(dir / name, "{}");
    }
  }
  fs::path rel(const Result<std::optional<fs::path>>& p) {
    if (!p) return fs::path("<error: " + p.error() + ">");
    return *p ? (*p)->lexically_relative(dir.path()) : fs::path("<none>");
  }
  TempDir dir;
};

TEST_F(ProjectKinds, PackageJsonTwoFoldersDownIsFoundThreeIsNot) {
  files({"a/b/package.json"});
  // a/b is two levels down, so it is found; a/b/c in the next tree is three levels down and is
  // not.
  EXPECT_EQ(rel(find_node_root(dir.path())), "a/b");
  TempDir deeper;
  write_file(deeper / "a/b/c/package.json", "{}");
  EXPECT_EQ(find_node_root(deeper.path()).value(), std::nullopt);
  EXPECT_EQ(require_node_root(std::nullopt).error(),
            "No package.json found in the zip (looked at the top level and two folders down)");
}

TEST_F(ProjectKinds, SiblingsInByteOrderAndTauriRootsFirst) {
  files({"a/package.json", "B/package.json"});
  // "B" (0x42) comes before "a" (0x61). After src-tauri is added under a, a wins even though it
  // comes later.
  EXPECT_EQ(rel(find_node_root(dir.path())), "B");
  files({"a/src-tauri/"});
  EXPECT_EQ(rel(find_node_root(dir.path())), "a");
}

TEST_F(ProjectKinds, SkippedFoldersAreNeverCollected) {
  // Each package.json here sits in a skipped folder, and p/x is an empty folder, so nothing is
  // collected until p itself gets a package.json.
  files({"node_modules/x/package.json", "src-tauri/package.json", ".git/package.json", "__MACOSX/package.json",
         "p/node_modules/package.json", "p/x/"});
  std::vector<fs::path> roots;
  ASSERT_TRUE(collect_package_roots(dir.path(), 2, roots));
  EXPECT_TRUE(roots.empty());
  files({"p/package.json"});
  EXPECT_EQ(rel(find_node_root(dir.path())), "p");
}

TEST_F(ProjectKinds, PiGenMarker) {
  files({"proj/image/build.sh", "proj/image/stage0/"});
  // stage0 is no marker; a "stage-" folder is needed.
  EXPECT_EQ(rel(find_pigen_root(dir.path(), 2)), "<none>");
  files({"proj/image/stage-corvane/"});
  EXPECT_EQ(rel(find_pigen_root(dir.path(), 2)), "proj");
  TempDir only_file;
  write_file(only_file / "image/build.sh", "");
  write_file(only_file / "image/stage-x", "");  // a file, not a stage folder
  EXPECT_EQ(find_pigen_root(only_file.path(), 2).value(), std::nullopt);
}

TEST_F(ProjectKinds, ImageMakerAndScriptMarkers) {
  files({"x/build_image.py", "x/payload/", "s/install.sh"});
  EXPECT_EQ(rel(find_image_maker_root(dir.path(), 2)), "x");
  EXPECT_EQ(rel(find_script_root(dir.path(), 2)), "s");
}

TEST_F(ProjectKinds, ScriptFolderWithPackageJsonIsNoScriptRoot) {
  // A folder named package.json still blocks the top level, so the search goes on down to inner.
  files({"install.sh", "package.json/", "inner/install.sh"});
  EXPECT_EQ(rel(find_script_root(dir.path(), 2)), "inner");
  TempDir cargo;
  write_file(cargo / "install.sh", "");
  write_file(cargo / "Cargo.toml", "");
  EXPECT_EQ(find_script_root(cargo.path(), 2).value(), std::nullopt);
}

TEST_F(ProjectKinds, ExpoRecognition) {
  struct Case {
    std::string package;
    const char* config;
    bool expo;
  } cases[] = {
      {R"({"dependencies":{"expo":"~50"}})", "app.json", true},
      {R"({"dependencies":{"expo":null}})", "app.config.ts", true},
      {R"({"devDependencies":{"expo":"1"}})", "app.config.js", true},
      {"\xEF\xBB\xBF{\"dependencies\":{\"expo\":\"1\"}}", "app.json", true},
      {R"({"dependencies":{"expo":"1"}})", nullptr, false},
      {R"({"dependencies":{"react":"1"}})", "app.json", false},
      {R"({"dependencies":["expo"]})", "app.json", false},
      {"not json", "app.json", false},
  };
  // Each case gets its own TempDir, so no files carry over from the case before.
  for (const auto& c : cases) {
    TempDir root;
    write_file(root / "package.json", c.package);
    if (c.config) write_file(root / c.config, "{}");
    EXPECT_EQ(is_expo_project(root.path()), c.expo) << c.package;
  }
}

}  // namespace
}  // namespace pelk::engine
