#include "util/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace pelk {
namespace {

using testing::TempDir;

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporaryBehind) {
  TempDir dir;
  auto target = dir / "record.json";
  ASSERT_TRUE(replace_file_atomically(target, "first version, quite long").ok());
  ASSERT_TRUE(replace_file_atomically(target, "second").ok());
  EXPECT_EQ(read_file_bytes(target).value(), "second");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, NewSecretFileIsOwnerOnly) {
  TempDir dir;
  auto target = dir / "settings.json";
  ASSERT_TRUE(replace_file_atomically(target, "{}", 0600).ok());
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicFile, MissingFolderIsTheSystemError) {
  TempDir dir;
  auto r = replace_file_atomically(dir / "gone" / "meta.json", "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

TEST(AtomicFile, ReadingMissingFileIsTheSystemError) {
  TempDir dir;
  auto r = read_file_bytes(dir / "none");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace pelk
