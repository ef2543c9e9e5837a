#include "util/atomic_file.h"
#include "util/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <thread>
#include <vector>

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

// Temporary files left by a writer that died: which the next replacement removes.
TEST(AtomicFile, LeftoverTemporaryFilesAreRemovedOnceStale) {
  const std::string own = std::to_string(::getpid()), live = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool old;  // last written an hour ago
    bool removed;
  };
  const std::vector<Case> cases = {
      {"record.json.tmp-2147483647-0", false, true},  // its writer's process is gone
      {"record.json.tmp-" + own + "-999999", false, true},  // this process, not being written
      {"record.json.tmp-" + live + "-1", false, false},  // a live writer, fresh
      {"record.json.tmp-" + live + "-2", true, true},    // a live process id, but too old
      {"record.json.tmp-0-1", false, true},
      {"other.json.tmp-2147483647-0", false, false},  // another file's
      {"record.json.tmp-x-1", false, false},          // not of that form
      {"record.json.tmp-1", false, false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    testing::write_file(dir / c.name, "partial");
    if (c.old) {
      struct utimbuf t{::time(nullptr) - 3600, ::time(nullptr) - 3600};
      ::utime((dir / c.name).c_str(), &t);
    }
  }
  ASSERT_TRUE(replace_file_atomically(dir / "record.json", "whole").ok());
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_EQ(read_file_bytes(dir / "record.json").value(), "whole");
}

// Sweeping while others write never takes a temporary file from under its writer.
TEST(AtomicFile, AWriteInProgressIsNeverRemoved) {
  TempDir dir;
  std::atomic<bool> writing{true};
  std::atomic<int> failures{0};
  std::thread sweeper([&] {
    while (writing) remove_stale_replacement_temps(dir.path(), "record.json");
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        if (!replace_file_atomically(dir / "record.json", std::string(4096, 'x'))) ++failures;
    });
  for (auto& w : writers) w.join();
  writing = false;
  sweeper.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace pelk
