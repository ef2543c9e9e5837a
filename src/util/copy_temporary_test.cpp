#include "util/copy_temporary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/test_support.h"
#include "util/unique_fd.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

bool is_there(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

void sweep(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  remove_copy_leftovers(fd.get());
}

// A copy being written keeps its temporary file, also from a sweep of its own process; once
// the copy has gone, the file is a leftover and goes too.
TEST(CopyTemporary, ACopyBeingWrittenKeepsItsFileUntilItEnds) {
  TempDir dir;
  fs::path path;
  {
    auto copy = CopyTemporary::create(dir.path());
    ASSERT_TRUE(copy) << copy.error();
    path = copy->path();
    EXPECT_TRUE(is_copy_temporary(path.filename().native())) << path;
    EXPECT_EQ(path.parent_path(), dir.path());
    // Written and closed, as a copy does before it names the file: still held.
    ASSERT_EQ(::write(copy->fd(), "x", 1), 1);
    EXPECT_EQ(copy->close(), 0);
    sweep(dir.path());
    EXPECT_TRUE(is_there(path));
  }
  sweep(dir.path());
  EXPECT_FALSE(is_there(path));
}

// Only the program's own kind of temporary file goes; a link or a FIFO of that name, and a
// name merely like it, stay.
TEST(CopyTemporary, OnlyRegularFilesOfTheCopiesOwnNameGo) {
  TempDir dir;
  write_file(dir / "outside.txt", "keep");
  write_file(dir / ".pelk-copy-Ab12Cd", "left by a kill");
  write_file(dir / ".pelk-copy-notes.txt", "the user's");
  write_file(dir / "photo.pelk-copy-Ab12Cd", "the user's");
  fs::create_symlink(dir / "outside.txt", dir / ".pelk-copy-Link01");
  ASSERT_EQ(::mkfifo((dir / ".pelk-copy-Fifo01").c_str(), 0644), 0);
  sweep(dir.path());
  EXPECT_FALSE(is_there(dir / ".pelk-copy-Ab12Cd"));
  for (const char* kept : {".pelk-copy-notes.txt", "photo.pelk-copy-Ab12Cd", ".pelk-copy-Link01", ".pelk-copy-Fifo01",
                           "outside.txt"})
    EXPECT_TRUE(is_there(dir / kept)) << kept;
}

}  // namespace
}  // namespace pelk
