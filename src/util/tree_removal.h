#pragma once
// Removing a folder with everything in it, through descriptors: no link inside is followed,
// and a link or folder swapped in while the removal runs is removed, never walked through.
// What cannot be removed (an immutable file, one held by another program) is passed over,
// so it leaves only itself and the folders above it.
#include <filesystem>

namespace pelk {

// Removes the entry name of the open folder dir_fd, whatever it is. True when it is gone
// (also when it was never there).
bool remove_tree_at(int dir_fd, const char* name);
// The same by path; the last component is not followed either.
bool remove_tree(const std::filesystem::path& path);

}  // namespace pelk
