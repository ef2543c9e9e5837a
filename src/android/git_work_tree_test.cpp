#include "android/git_work_tree.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/test_support.h"

namespace pelk::android {
namespace {

namespace fs = std::filesystem;

TEST(GitWorkTree, AGitFolderOrAGitFileThatLeadsToOne) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& root, const fs::path& elsewhere)> arrange;
    bool work_tree;
  } cases[] = {
      {"nothing", [](const fs::path&, const fs::path&) {}, false},
      {"a .git folder", [](const fs::path& root, const fs::path&) { fs::create_directory(root / ".git"); }, true},
      {"a linked work tree",
       [](const fs::path& root, const fs::path& elsewhere) {
         fs::create_directories(elsewhere / "repo/.git/worktrees/demo");
         testing::write_file(root / ".git", "gitdir: " + (elsewhere / "repo/.git/worktrees/demo").string() + "\n");
       },
       true},
      {"a submodule, relative to the root",
       [](const fs::path& root, const fs::path&) {
         fs::create_directories(root / "../modules/demo");
         testing::write_file(root / ".git", "gitdir:  ../modules/demo \r\n");
       },
       true},
      {"a work tree of another machine",
       [](const fs::path& root, const fs::path&) {
         testing::write_file(root / ".git", "gitdir: /home/someone/repo/.git/worktrees/demo\n");
       },
       false},
      {"a .git file that names no folder",
       [](const fs::path& root, const fs::path&) { testing::write_file(root / ".git", "gitdir:\n"); }, false},
      {"some other .git file",
       [](const fs::path& root, const fs::path&) { testing::write_file(root / ".git", "ref: refs/heads/main\n"); },
       false},
      {"a link to a folder",
       [](const fs::path& root, const fs::path& elsewhere) {
         fs::create_directories(elsewhere / "repo.git");
         fs::create_directory_symlink(elsewhere / "repo.git", root / ".git");
       },
       true},
      {"a dangling link",
       [](const fs::path& root, const fs::path& elsewhere) {
         fs::create_directory_symlink(elsewhere / "gone", root / ".git");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir, elsewhere;
    fs::path root = dir / "demo";
    fs::create_directory(root);
    c.arrange(root, elsewhere.path());
    EXPECT_EQ(is_git_work_tree_root(root), c.work_tree);
  }
}

}  // namespace
}  // namespace pelk::android
