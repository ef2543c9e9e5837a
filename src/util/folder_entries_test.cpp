#include "util/folder_entries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/refused_calls.h"
#include "support/spare_descriptors.h"
#include "support/test_support.h"
#include "util/os_error.h"
#include "util/unique_fd.h"

namespace pelk {
namespace {

std::vector<std::string> listed(int fd, int& error) {
  std::vector<std::string> names;
  error = for_each_entry(fd, [&](const char* name, unsigned char) {
    names.emplace_back(name);
    return true;
  });
  std::sort(names.begin(), names.end());
  return names;
}

// The caller's descriptor is all a listing needs: with none to spare a folder is listed in
// full, and again in full through the same descriptor.
TEST(FolderEntries, ListThroughTheCallersDescriptorAlone) {
  testing::TempDir dir;
  for (const char* f : {"a.txt", "b/inner.txt", "c.txt"}) testing::write_file(dir / f, "x");
  UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  int first_error = -1, second_error = -1;
  std::vector<std::string> first, second;
  {
    testing::SpareDescriptors none(0);
    ASSERT_TRUE(none.lowered());
    first = listed(fd.get(), first_error);
    second = listed(fd.get(), second_error);
  }
  EXPECT_EQ(first_error, 0);
  EXPECT_EQ(first, (std::vector<std::string>{"a.txt", "b", "c.txt"}));
  EXPECT_EQ(second_error, 0);
  EXPECT_EQ(second, first);

  // What cannot be listed says why.
  UniqueFd file(::open((dir / "a.txt").c_str(), O_RDONLY | O_CLOEXEC));
  int error = 0;
  EXPECT_TRUE(listed(file.get(), error).empty());
  EXPECT_EQ(error, ENOTDIR);
}

// A folder that does not exist lists empty, and so does one that cannot be opened but for want
// of descriptors; one opened but not read to its end never lists as if it ended there.
TEST(FolderEntries, AReadThatBreaksOffIsAnErrorNamingTheFolder) {
  testing::TempDir dir;
  for (const char* f : {"a.txt", "b.txt"}) testing::write_file(dir / f, "x");
  auto names_in = [](const std::filesystem::path& folder) -> Result<std::vector<std::string>> {
    std::vector<std::string> names;
    Status listed = list_folder(folder, [&](int, const char* name, unsigned char) {
      names.emplace_back(name);
      return true;
    });
    if (!listed) return std::move(listed).take_error();
    std::sort(names.begin(), names.end());
    return names;
  };
  auto listed = names_in(dir.path());
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(*listed, (std::vector<std::string>{"a.txt", "b.txt"}));
  auto missing = names_in(dir / "missing");
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_TRUE(missing->empty());
  {
    testing::SpareDescriptors none(0);
    ASSERT_TRUE(none.lowered());
    listed = names_in(dir.path());
  }
  EXPECT_EQ(listed.ok() ? "listed" : listed.error(),
            dir.path().string() + " could not be opened: " + os_error_text(EMFILE));

  // Reading fails as on a failing disk, in a child of its own.
  UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!testing::refuse_system_calls({{SYS_getdents64, EIO}})) ::_exit(100);
    auto read = names_in(dir.path());
    bool said = !read && read.error() == dir.path().string() + " could not be read: " + os_error_text(EIO);
    ::_exit(said && !entry_names(fd.get()) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  ASSERT_NE(WEXITSTATUS(status), 100) << "no way to refuse the reading here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto names = entry_names(fd.get());
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 2u);
}

}  // namespace
}  // namespace pelk
