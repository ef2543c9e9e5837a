#pragma once
// Removing a folder with everything in it, through descriptors: no link inside is followed,
// and a link or folder swapped in while the removal runs is removed, never walked through.
// Another mount (a drive or a bind mount; on Windows a mount point) is never entered, also
// where it is the same file system. What cannot be removed (a mount point, an immutable
// file, one held by another program) is passed over, so it leaves only itself and the
// folders above it. A removal never leaves the folder it was given.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pelk {

// What an incomplete removal names: the first few things left.
constexpr std::size_t kNamedLeft = 3;

struct LeftThing {
  std::string path;  // as first_left
  int error = 0;     // as error
};

struct TreeRemoval {
  bool complete = true;
  // What was left first, relative to the folder given ("files/mnt"); empty for that folder
  // itself.
  std::string first_left;
  // Why it was left: the system's error code, or EXDEV for another mount, not entered.
  int error = 0;
  // What else was left, in the order met: the next ones by name (kNamedLeft in all, with the
  // first), then only counted, mounts apart from the rest. A folder that stays only because
  // something in it stays is not counted.
  std::vector<LeftThing> more_left;
  std::size_t unnamed_mounts = 0;
  std::size_t unnamed_others = 0;
};

// Removes the entry name of the open folder dir_fd, whatever it is; complete when it is gone
// (also when it was never there).
TreeRemoval remove_tree_noting_left(int dir_fd, const char* name);
// The same by path; the last component is not followed either.
TreeRemoval remove_tree_noting_left(const std::filesystem::path& path);

// The same, answering only whether it is gone.
bool remove_tree_at(int dir_fd, const char* name);
bool remove_tree(const std::filesystem::path& path);

// A clause naming what an incomplete removal left and why, for a sentence to the user: each
// of the first kNamedLeft, then how many more; folder_name stands for the folder given itself.
std::string what_was_left(const TreeRemoval& removal, std::string_view folder_name);

// What ends a sentence on an incomplete removal: advice to close what may hold the folder,
// or a bare "." where only other mounts were left, which closing programs cannot free.
std::string removal_advice(const TreeRemoval& removal);

}  // namespace pelk
