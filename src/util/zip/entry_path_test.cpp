/*
 * Table-driven test of safe_entry_path: each entry name is expected either to be refused, meaning
 * no value comes back, or to give components that match the expected cleaned path when joined with
 * "/". Backslashes count as separators, "." and empty parts disappear, and ".." drops the previous
 * component. Names are refused when they climb above the top, carry a root, drive, share or device
 * prefix, or hold a NUL. They are also refused when the raw first component is "__MACOSX" in that
 * exact case, so "./__MACOSX/a" is kept.
 */
#include "util/zip/entry_path.h"

#include <gtest/gtest.h>

#include <string>

namespace pelk::zip {
namespace {

// skipped means safe_entry_path must return no value, and joined is then ignored.
struct PathCase {
  std::string name;
  bool skipped;
  std::string joined;  // cleaned components joined with "/" when not skipped
};

// For {"a","b"} this gives "a/b". An empty vector gives "", which is how "a/.." and "./" express
// an accepted but empty path.
std::string join(const std::vector<std::string>& components) {
  std::string out;
  for (const std::string& c : components) out += (out.empty() ? "" : "/") + c;
  return out;
}

TEST(ZipEntryPath, CleansOrSkipsNames) {
  const PathCase cases[] = {
      {"a.txt", false, "a.txt"},
      {"dir/sub/file", false, "dir/sub/file"},
      {"dir\\sub\\file", false, "dir/sub/file"},
      {"dir/", false, "dir"},
      {"a/../x", false, "x"},
      {"a\\..\\x", false, "x"},
      {"./a/./b", false, "a/b"},
      {"a//b", false, "a/b"},
      {"a/b/../../c", false, "c"},
      {"a/..", false, ""},
      {"./", false, ""},
      {"src/__MACOSX/a", false, "src/__MACOSX/a"},
      {"./__MACOSX/a", false, "__MACOSX/a"},
      {"__macosx/a", false, "__macosx/a"},
      {"1:/x", false, "1:/x"},
      {"a/C:/b", false, "a/C:/b"},
      {"...", false, "..."},
      // Climbing above the top, in any spelling.
      {"../x", true, ""},
      {"..", true, ""},
      {"a/../../x", true, ""},
      {"..\\x", true, ""},
      {"a\\..\\..\\x", true, ""},
      {"./../x", true, ""},
      // Roots, drives, shares and devices.
      {"/etc/passwd", true, ""},
      {"\\x", true, ""},
      {"C:\\x", true, ""},
      {"c:x", true, ""},
      {"C:", true, ""},
      {"\\\\server\\share\\x", true, ""},
      {"//server/share/x", true, ""},
      {"\\\\?\\C:\\x", true, ""},
      {"\\\\.\\PhysicalDrive0", true, ""},
      {"__MACOSX/._a", true, ""},
      {"__MACOSX\\a", true, ""},
      {"__MACOSX/../a", true, ""},
      {std::string("a\0b", 3), true, ""},
      {std::string("\0", 1), true, ""},
  };
  for (const PathCase& c : cases) {
    auto path = safe_entry_path(c.name);
    // Comparing has_value against skipped catches both a wrongly refused name and a wrongly kept
    // one. The join is only checked when both sides agree the name is kept, so each mismatch is
    // reported once.
    EXPECT_EQ(!path.has_value(), c.skipped) << "name: " << c.name;
    if (path && !c.skipped) {
      EXPECT_EQ(join(*path), c.joined) << "name: " << c.name;
    }
  }
}

}  // namespace
}  // namespace pelk::zip
