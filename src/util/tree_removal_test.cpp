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

// Everything below the folder given, relative to its parent, seen through any mounts.
std::vector<std::string> left_below(const fs::path& parent, const fs::path& tree) {
  std::vector<std::string> left;
  if (!fs::exists(fs::symlink_status(tree))) return left;
  left.push_back(tree.lexically_relative(parent).string());
  if (fs::is_directory(fs::symlink_status(tree)))
    for (const auto& e : fs::recursive_directory_iterator(tree))
      left.push_back(e.path().lexically_relative(parent).string());
  std::sort(left.begin(), left.end());
  return left;
}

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
// sides, only the mount tells them apart. A file mounted over one of the tree's (or over the
// file given) is another mount's too. No program holds a mount: no advice to close one.
TEST(TreeRemoval, AnotherMountIsNeverEnteredNorRemovedAndIsNamed) {
  struct Case {
    const char* mounted_at;
    const char* from;  // a folder or a file
    const char* removed;
    std::string first_left;
    std::vector<std::string> left;  // seen through the mount
    std::string said;
  };
  const std::vector<std::string> whole_tree = {"tree",          "tree/a.txt",     "tree/files",
                                               "tree/files/app.deb", "tree/files/b.txt", "tree/files/mnt",
                                               "tree/files/mnt/hidden.txt", "tree/z", "tree/z/c.txt"};
  const Case cases[] = {
      {"tree/files/mnt", "outside", "tree", "files/mnt",
       {"tree", "tree/files", "tree/files/mnt", "tree/files/mnt/keep.txt"},
       "files/mnt is another drive's folder mounted there, left as it is"},
      {"tree", "outside", "tree", "", {"tree", "tree/keep.txt"},
       "tree is another drive's folder mounted there, left as it is"},
      {"tree/files/app.deb", "outside.deb", "tree", "files/app.deb", {"tree", "tree/files", "tree/files/app.deb"},
       "files/app.deb is another drive's file mounted there, left as it is"},
      {"tree/files/app.deb", "outside.deb", "tree/files/app.deb", "", whole_tree,
       "app.deb is another drive's file mounted there, left as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.removed) + " with " + c.mounted_at + " mounted");
    TempDir dir;
    write_file(dir / "outside/keep.txt", "keep");
    write_file(dir / "outside.deb", "deb");
    for (const char* f : {"tree/a.txt", "tree/files/app.deb", "tree/files/b.txt", "tree/files/mnt/hidden.txt",
                          "tree/z/c.txt"})
      write_file(dir / f, "x");
    std::string why_not = testing::with_bind_mount(dir / c.from, dir / c.mounted_at, [&] {
      struct stat inside, outside;
      ASSERT_EQ(::stat((dir / c.mounted_at).c_str(), &inside), 0);
      ASSERT_EQ(::stat(dir.path().c_str(), &outside), 0);
      ASSERT_EQ(inside.st_dev, outside.st_dev);

      TreeRemoval removal = remove_tree_noting_left(dir / c.removed);
      EXPECT_FALSE(removal.complete);
      EXPECT_EQ(removal.first_left, c.first_left);
      EXPECT_EQ(what_was_left(removal, fs::path(c.removed).filename().string()), c.said);
      EXPECT_EQ(removal_advice(removal), ".");
      EXPECT_EQ(left_below(dir.path(), dir / "tree"), c.left);
    });
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    EXPECT_EQ(read_file(dir / "outside/keep.txt"), "keep");
    EXPECT_EQ(read_file(dir / "outside.deb"), "deb");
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

// Records go last in each folder, only once all else in it went: a folder something keeps
// keeps its record, and that record is not named among what was left. The top folder's
// record waits for the folders lifted into it from deep down (past 64 levels) too.
TEST(TreeRemoval, RecordsGoLastAndStayWhereSomethingElseStays) {
  const std::string deep_mount = "deep/" + testing::deep_folder(80);
  struct Case {
    std::string mounted_at;  // relative to the tree; empty for no mount
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"a/mnt", {"tree", "tree/a", "tree/a/meta.json", "tree/a/mnt", "tree/a/mnt/keep.txt", "tree/meta.json"}},
      {deep_mount, {}},  // the lifted folders above the mount, and the top's record
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mounted_at);
    TempDir dir;
    write_file(dir / "outside/keep.txt", "keep");
    for (const char* f : {"tree/meta.json", "tree/log.txt", "tree/a/meta.json", "tree/a/x.txt", "tree/b/meta.json",
                          "tree/b/y.txt"})
      write_file(dir / f, "x");
    fs::create_directories(dir / "tree/a/mnt");
    ASSERT_TRUE(testing::make_deep_tree(dir / "tree/deep", 90, {90}));
    TreeRemoval removal;
    std::vector<std::string> left;
    auto remove = [&] {
      removal = remove_tree_noting_left(dir / "tree", {"meta.json"});
      left = left_below(dir.path(), dir / "tree");
    };
    if (c.mounted_at.empty()) {
      remove();
      EXPECT_TRUE(removal.complete);
      EXPECT_EQ(left, std::vector<std::string>{});
      continue;
    }
    std::string why_not = testing::with_bind_mount(dir / "outside", dir / "tree" / c.mounted_at, remove);
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    EXPECT_FALSE(removal.complete);
    // The mount alone is named, once.
    std::string said = what_was_left(removal, "tree");
    EXPECT_TRUE(said.ends_with("/mnt is another drive's folder mounted there, left as it is") ||
                said.ends_with("/d is another drive's folder mounted there, left as it is"))
        << said;
    EXPECT_EQ(said.find(" and "), std::string::npos) << said;
    if (!c.left.empty()) {
      EXPECT_EQ(left, c.left);
    }
    EXPECT_NE(std::find(left.begin(), left.end(), "tree/meta.json"), left.end());
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& p) { return p.ends_with("meta.json"); }),
              c.mounted_at == "a/mnt" ? 2 : 1);
    EXPECT_TRUE(remove_tree(dir / "tree"));
  }
}

// What a keep hook keeps stays where it was, however deep, with the folders above it, none
// of them named as left; all else goes. The hook is asked by the path in the tree.
TEST(TreeRemoval, WhatIsKeptStaysWhereItWasHoweverDeep) {
  TempDir dir;
  ASSERT_TRUE(testing::make_deep_tree(dir / "tree", 100, {50, 100}));
  write_file(dir / "tree/top.txt", "x");
  const std::string kept_path = testing::deep_folder(100) + "/file.txt";
  std::vector<std::string> asked;
  TreeRemoval removal = remove_tree_keeping(dir / "tree", [&](int, const char* name, const std::string& path) {
    if (std::string(name) != "d") asked.push_back(path);
    return path == kept_path;
  });
  EXPECT_TRUE(removal.complete) << what_was_left(removal, "tree");
  EXPECT_EQ(removal.kept, 1u);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"", testing::deep_folder(100) + "/file.txt",
                                             testing::deep_folder(50) + "/file.txt", "top.txt"}));
  EXPECT_TRUE(fs::exists(dir / "tree" / kept_path));
  EXPECT_FALSE(fs::exists(dir / "tree" / testing::deep_folder(50) / "file.txt"));
  EXPECT_FALSE(fs::exists(dir / "tree/top.txt"));
  EXPECT_EQ(left_below(dir.path(), dir / "tree").size(), 101u + 1u);  // the folders down to it, and it

  // The folder given may be kept itself: nothing is entered then.
  removal = remove_tree_keeping(dir / "tree", [](int, const char*, const std::string& path) { return path.empty(); });
  EXPECT_TRUE(removal.complete);
  EXPECT_EQ(removal.kept, 1u);
  EXPECT_TRUE(fs::exists(dir / "tree" / kept_path));
}

// The sentence on what was left reads right whatever the mix of causes, and advises closing
// programs only where some cause is one that closing a program could take away.
TEST(TreeRemoval, WhatWasLeftAndTheAdviceForEachMixOfCauses) {
  const std::string advice = ". Close any Explorer window or program using its folder and try again.";
  const std::string busy = " could not be removed: Device or resource busy (os error 16)";
  const std::string no_descriptors = " could not be removed: Too many open files (os error 24)";
  struct Case {
    TreeRemoval removal;
    std::string said;
    std::string advice;
  };
  auto left = [](std::string first, int error, std::vector<LeftThing> more = {}, std::map<int, std::size_t> unnamed = {}) {
    return TreeRemoval{false, std::move(first), error, std::move(more), std::move(unnamed)};
  };
  const Case cases[] = {
      {left("output/app.deb", kMountedFile), "output/app.deb is another drive's file mounted there, left as it is", "."},
      {left("files/mnt", kMountedFolder), "files/mnt is another drive's folder mounted there, left as it is", "."},
      {left("", kMountedFile), "app.deb is another drive's file mounted there, left as it is", "."},
      {left("a.deb", kMountedFile, {{"b.deb", kMountedFile}}),
       "a.deb and b.deb are other drives' files mounted there, left as they are", "."},
      {left("output/app.deb", kMountedFile, {{"files/mnt", kMountedFolder}}),
       "output/app.deb and files/mnt are other drives' files and folders mounted there, left as they are", "."},
      {left("m1", kMountedFolder, {{"m2", kMountedFolder}, {"m3", kMountedFolder}}, {{kMountedFile, 2}}),
       "m1, m2, m3 and 2 more are other drives' files and folders mounted there, left as they are", "."},
      {left("m1", kMountedFolder, {{"m2", kMountedFolder}, {"m3", kMountedFolder}}, {{kMountedFolder, 2}}),
       "m1, m2, m3 and 2 more are other drives' folders mounted there, left as they are", "."},
      {left("files/d", EMFILE), "files/d" + no_descriptors, "."},
      {left("files/d", ENFILE, {{"output/app.deb", kMountedFile}}),
       "files/d could not be removed: Too many open files in system (os error 23); output/app.deb is another drive's "
       "file mounted there, left as it is",
       "."},
      {left("held.exe", EBUSY, {{"output/app.deb", kMountedFile}}),
       "held.exe" + busy + "; output/app.deb is another drive's file mounted there, left as it is", advice},
      {left("files/d", EMFILE, {{"held.exe", EBUSY}}), "files/d" + no_descriptors + "; held.exe" + busy, advice},
      {left("m1", kMountedFolder, {{"m2", kMountedFolder}, {"m3", kMountedFile}}, {{EBUSY, 1}}),
       "m1, m2 and m3 are other drives' files and folders mounted there, left as they are; and 1 more were left",
       advice},
      {left("d1", EMFILE, {{"d2", EMFILE}, {"app.deb", kMountedFile}}, {{EMFILE, 4}, {kMountedFolder, 1}}),
       "d1 and d2" + no_descriptors + "; app.deb is another drive's file mounted there, left as it is; and 5 more "
       "were left",
       "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    EXPECT_EQ(what_was_left(c.removal, "app.deb"), c.said);
    EXPECT_EQ(removal_advice(c.removal), c.advice);
  }
}

}  // namespace
}  // namespace pelk
