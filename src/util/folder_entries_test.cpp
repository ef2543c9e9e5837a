#include "util/folder_entries.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/spare_descriptors.h"
#include "support/test_support.h"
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

}  // namespace
}  // namespace pelk
