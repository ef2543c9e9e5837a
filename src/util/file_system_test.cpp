/*
 * Tests create_dir_all on nested, repeated and trailing-separator paths, and which error text a
 * file in the way gives.
 */
#include "util/file_system.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pelk {
namespace {

TEST(FileSystem, CreateDirAllMakesParentsAndAcceptsExistingFolders) {
  testing::TempDir dir;
  auto deep = dir / "a" / "b c" / "d";
  EXPECT_TRUE(create_dir_all(deep).ok());
  EXPECT_TRUE(is_existing_dir(deep));
  EXPECT_TRUE(create_dir_all(deep).ok());
  EXPECT_TRUE(create_dir_all(dir / "a" / "b c" / "d" / "").ok());
}

TEST(FileSystem, CreateDirAllNamesWhatStoodInTheWay) {
  testing::TempDir dir;
  testing::write_file(dir / "file", "x");
  EXPECT_EQ(create_dir_all(dir / "file").error(), "File exists (os error 17)");
  // Below a file, the first mkdir already fails with ENOTDIR, so there is no climb and deeper
  // paths report the same.
  EXPECT_EQ(create_dir_all(dir / "file" / "sub").error(), "Not a directory (os error 20)");
  EXPECT_EQ(create_dir_all(dir / "file" / "sub" / "deeper").error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace pelk
