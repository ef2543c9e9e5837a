#include "util/tree_removal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/deep_tree.h"
#include "support/held_file.h"
#include "support/own_mount_namespace.h"
#include "support/refused_calls.h"
#include "support/spare_descriptors.h"
#include "support/test_support.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(TreeRemoval, LinksInsideAreRemovedNeverFollowed) {
  TempDir dir;
  write_file(dir / "outside/keep.txt", "keep");
  fs::create_directories(dir / "tree/sub");
  write_file(dir / "tree/sub/file.txt", "x");
  fs::create_directory_symlink(dir / "outside", dir / "tree/sub/to-folder");
  fs::create_symlink(dir / "outside/keep.txt", dir / "tree/to-file");
  fs::create_symlink(dir / "missing", dir / "tree/dangling");
  EXPECT_TRUE(remove_tree(dir / "tree"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
  EXPECT_EQ(read_file(dir / "outside/keep.txt"), "keep");

  // A link given itself goes, not what it points to.
  fs::create_directory_symlink(dir / "outside", dir / "link");
  EXPECT_TRUE(remove_tree(dir / "link"));
  EXPECT_EQ(read_file(dir / "outside/keep.txt"), "keep");
  EXPECT_TRUE(remove_tree(dir / "never-there"));
}

TEST(TreeRemoval, ATreeDeeperThanTheDescriptorsAllowIsRemoved) {
  TempDir dir;
  // 1,000 levels under a limit of 256 descriptors: a walk holding one per level runs out.
  constexpr int kLevels = 1000;
  fs::path deep = dir / "tree";
  ASSERT_TRUE(testing::make_deep_tree(deep, kLevels, {kLevels}));
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  bool removed = remove_tree(deep);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(removed);
  EXPECT_FALSE(fs::exists(deep));
}

// A removal holds one descriptor per level it walks, and lifts deeper folders to the top:
// with descriptors enough for those levels a tree of any depth goes; with fewer, the folder
// it could not open or list is named with the reason, never as "not empty". Two neighbouring
// limits: a walk holding two descriptors per level would meet one of them opening a folder
// and the other listing it.
TEST(TreeRemoval, UnderALowDescriptorLimitItGoesOrNamesTheFolderItCouldNotOpen) {
  struct Case {
    int spare;
    bool complete;
  } cases[] = {{72, true}, {20, false}, {21, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spare);
    TempDir dir;
    ASSERT_TRUE(testing::make_deep_tree(dir / "tree", 300, {150, 300}));
    TreeRemoval removal;
    {
      testing::SpareDescriptors limit(c.spare);
      ASSERT_TRUE(limit.lowered());
      removal = remove_tree_noting_left(dir / "tree");
    }
    EXPECT_EQ(removal.complete, c.complete);
    if (c.complete) {
      EXPECT_FALSE(fs::exists(dir / "tree"));
      continue;
    }
    EXPECT_EQ(removal.error, EMFILE);
    // Named by its place: some folder on the way down, relative to the tree.
    std::string named = removal.first_left;
    EXPECT_FALSE(named.empty());
    EXPECT_EQ(named, testing::deep_folder(static_cast<int>(named.size() + 1) / 2));
    EXPECT_EQ(what_was_left(removal, "tree"), named + " could not be removed: Too many open files (os error 24)");
    EXPECT_TRUE(remove_tree(dir / "tree"));
  }
}

// A folder whose entries cannot be read stays for that reason, not for not being empty: here
// reading any folder fails as on a failing disk, in a child of its own.
TEST(TreeRemoval, AFolderThatCannotBeListedIsNamedWithWhy) {
  TempDir dir;
  write_file(dir / "tree/a.txt", "x");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!testing::refuse_system_calls({{SYS_getdents64, EIO}})) ::_exit(100);
    TreeRemoval removal = remove_tree_noting_left(dir / "tree");
    ::_exit(what_was_left(removal, "tree") == "tree could not be removed: Input/output error (os error 5)" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  ASSERT_NE(WEXITSTATUS(status), 100) << "no way to refuse the reading here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(dir / "tree/a.txt"), "x");
}

TEST(TreeRemoval, WhatCannotBeRemovedLeavesOnlyItselfAndItsFolders) {
  TempDir dir;
  for (const char* f : {"tree/a.txt", "tree/lib/b.txt", "tree/lib/held/daemon.lock", "tree/z/c.txt"})
    write_file(dir / f, "x");
  testing::HeldFile held(dir / "tree/lib/held/daemon.lock");
  if (!held.held()) GTEST_SKIP() << "no way to hold a file here";
  TreeRemoval removal = remove_tree_noting_left(dir / "tree");
  EXPECT_FALSE(removal.complete);
  EXPECT_EQ(removal.first_left, "lib/held/daemon.lock");
  EXPECT_NE(removal.error, 0);
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(dir / "tree")) left.push_back(e.path().lexically_relative(dir.path()).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"tree/lib", "tree/lib/held", "tree/lib/held/daemon.lock"}));
  held.release();
  EXPECT_TRUE(remove_tree(dir / "tree"));
  EXPECT_FALSE(fs::exists(dir / "tree"));
}

// Bind mounts of the same file system as the folder: the device number is the same on both
// sides, only the mount tells them apart.
TEST(TreeRemoval, AnotherMountIsNeverEnteredAndIsNamed) {
  struct Case {
    const char* mounted_at;
    std::string first_left;
    std::vector<std::string> left;  // seen through the mount
    std::string said;
  };
  const Case cases[] = {
      {"tree/files/mnt", "files/mnt", {"tree", "tree/files", "tree/files/mnt", "tree/files/mnt/keep.txt"},
       "files/mnt is another drive's folder mounted there, left as it is"},
      {"tree", "", {"tree", "tree/keep.txt"}, "tree is another drive's folder mounted there, left as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mounted_at);
    TempDir dir;
    write_file(dir / "outside/keep.txt", "keep");
    for (const char* f : {"tree/a.txt", "tree/files/b.txt", "tree/files/mnt/hidden.txt", "tree/z/c.txt"})
      write_file(dir / f, "x");
    std::string why_not = testing::with_bind_mount(dir / "outside", dir / c.mounted_at, [&] {
      struct stat inside, outside;
      ASSERT_EQ(::stat((dir / c.mounted_at).c_str(), &inside), 0);
      ASSERT_EQ(::stat(dir.path().c_str(), &outside), 0);
      ASSERT_EQ(inside.st_dev, outside.st_dev);

      TreeRemoval removal = remove_tree_noting_left(dir / "tree");
      EXPECT_FALSE(removal.complete);
      EXPECT_EQ(removal.first_left, c.first_left);
      EXPECT_EQ(what_was_left(removal, "tree"), c.said);
      std::vector<std::string> left{"tree"};
      for (const auto& e : fs::recursive_directory_iterator(dir / "tree"))
        left.push_back(e.path().lexically_relative(dir.path()).string());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, c.left);
    });
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    EXPECT_EQ(read_file(dir / "outside/keep.txt"), "keep");
  }
}

// Each thing left is named, up to a few; a removal that left only mounts gives no advice to
// close programs, which cannot free them. The names come in the order the folders list them.
TEST(TreeRemoval, SeveralThingsLeftAreEachNamedUpToAFew) {
  const std::string mounted = " are other drives' folders mounted there, left as they are";
  const std::string one = "files/m[1-5]";
  const std::string held = "files/held.txt could not be removed: .*";
  const std::string m1 = "files/m1 is another drive's folder mounted there, left as it is";
  struct Case {
    int mounts;
    bool held_file;
    std::string said;  // a pattern, each "files/mN" once
    std::string advice;
  };
  const Case cases[] = {
      {2, false, "(" + one + ") and (" + one + ")" + mounted, "."},
      {5, false, "(" + one + "), (" + one + "), (" + one + ") and 2 more" + mounted, "."},
      {1, true, "(" + held + "; " + m1 + "|" + m1 + "; " + held + ")",
       ". Close any Explorer window or program using its folder and try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mounts);
    TempDir dir;
    write_file(dir / "outside/keep.txt", "keep");
    write_file(dir / "tree/files/a.txt", "x");
    for (int i = 1; i <= c.mounts; ++i) fs::create_directories(dir / "tree/files" / ("m" + std::to_string(i)));
    std::optional<testing::HeldFile> held_file;
    if (c.held_file) {
      write_file(dir / "tree/files/held.txt", "x");
      held_file.emplace(dir / "tree/files/held.txt");
      if (!held_file->held()) GTEST_SKIP() << "no way to hold a file here";
    }
    std::string why_not = testing::with_bind_mount(dir / "outside", dir / "tree/files/m1", [&] {
      for (int i = 2; i <= c.mounts; ++i)
        ASSERT_TRUE(testing::bind_folder(dir / "outside", dir / "tree/files" / ("m" + std::to_string(i))));
      TreeRemoval removal = remove_tree_noting_left(dir / "tree");
      EXPECT_FALSE(removal.complete);
      std::string said = what_was_left(removal, "tree");
      std::smatch names;
      ASSERT_TRUE(std::regex_match(said, names, std::regex(c.said))) << said;
      std::set<std::string> distinct;
      for (std::size_t i = 1; i < names.size(); ++i)
        if (names[i].matched) distinct.insert(names[i].str());
      EXPECT_EQ(distinct.size(), names.size() - 1) << said;
      EXPECT_EQ(removal_advice(removal), c.advice);
      if (held_file) held_file->release();
    });
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    EXPECT_EQ(read_file(dir / "outside/keep.txt"), "keep");
  }
}

}  // namespace
}  // namespace pelk
