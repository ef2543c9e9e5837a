#pragma once
// Removing a folder with everything in it, through descriptors: no link inside is followed,
// and a link or folder swapped in while the removal runs is removed, never walked through.
// Another mount (a drive or a bind mount; on Windows a mount point) is never entered, also
// where it is the same file system. What cannot be removed (a mount point, an immutable
// file, one held by another program) is passed over, so it leaves only itself and the
// folders above it. A removal never leaves the folder it was given.
#include <filesystem>
#include <string>
#include <string_view>

namespace pelk {

struct TreeRemoval {
  bool complete = true;
  // What was left first, relative to the folder given ("files/mnt"); empty for that folder
  // itself.
  std::string first_left;
  // Why it was left: the system's error code, or EXDEV for another mount, not entered.
  int error = 0;
};

// Removes the entry name of the open folder dir_fd, whatever it is; complete when it is gone
// (also when it was never there).
TreeRemoval remove_tree_noting_left(int dir_fd, const char* name);
// The same by path; the last component is not followed either.
TreeRemoval remove_tree_noting_left(const std::filesystem::path& path);

// The same, answering only whether it is gone.
bool remove_tree_at(int dir_fd, const char* name);
bool remove_tree(const std::filesystem::path& path);

// A clause naming what an incomplete removal left and why, for a sentence to the user;
// folder_name stands for the folder given itself.
std::string what_was_left(const TreeRemoval& removal, std::string_view folder_name);

}  // namespace pelk
