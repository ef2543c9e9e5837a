#pragma once
// Removing a folder with everything in it, through descriptors: no link inside is followed,
// and a link or folder swapped in while the removal runs is removed, never walked through.
// Another mount (a drive or a bind mount; on Windows a mount point) is never entered, also
// where it is the same file system, and a file mounted over one of the tree's stays too.
// What cannot be removed (a mount point, an immutable file, one held by another program) is
// passed over, so it leaves only itself and the folders above it. A removal never leaves the
// folder it was given.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelk {

// What an incomplete removal names: the first few things left.
constexpr std::size_t kNamedLeft = 3;

// In place of the system's error code, why a thing of another mount was left as it is: a
// folder of it is never entered, and a file mounted over one of the tree's is never removed.
constexpr int kMountedFolder = -1;
constexpr int kMountedFile = -2;

struct LeftThing {
  std::string path;  // as first_left
  int error = 0;     // as error
};

struct TreeRemoval {
  bool complete = true;
  // What was left first, relative to the folder given ("files/mnt"); empty for that folder
  // itself.
  std::string first_left;
  // Why it was left: the system's error code, or kMountedFolder or kMountedFile.
  int error = 0;
  // What else was left, in the order met: the next ones by name (kNamedLeft in all, with the
  // first), then only counted, by why. A folder that stays only because something in it
  // stays is not counted, nor is a record kept by what stays beside it.
  std::vector<LeftThing> more_left;
  std::map<int, std::size_t> unnamed;
  // How many entries a keep hook kept (see remove_tree_keeping); none of them counts as left.
  std::size_t kept = 0;
};

// Names of records (a build's meta.json): in whatever folder of the tree one is, it goes only
// once everything else in that folder went, so a folder that something keeps keeps its record
// too and still reads as what it was.
using RecordNames = std::vector<std::string_view>;

// Removes the entry name of the open folder dir_fd, whatever it is; complete when it is gone
// (also when it was never there).
TreeRemoval remove_tree_noting_left(int dir_fd, const char* name, const RecordNames& records_last = {});
// The same by path; the last component is not followed either.
TreeRemoval remove_tree_noting_left(const std::filesystem::path& path, const RecordNames& records_last = {});

// Asked about each entry before it goes: the open folder that holds it, its name there, and
// its path relative to the folder given, as first_left (empty for that folder itself). True
// keeps it where it is, with all that is in it.
using KeepEntry = std::function<bool(int dir_fd, const char* name, const std::string& path)>;

// As remove_tree_noting_left, but what keep keeps stays, and so do the folders above it,
// neither counted as left. No folder is moved from its place on the way, however deep: what
// stays is where it was.
TreeRemoval remove_tree_keeping(const std::filesystem::path& path, const KeepEntry& keep);

// The same, answering only whether it is gone.
bool remove_tree_at(int dir_fd, const char* name);
bool remove_tree(const std::filesystem::path& path);

// A clause naming what an incomplete removal left and why, for a sentence to the user: each
// of the first kNamedLeft, then how many more; folder_name stands for the folder given itself.
std::string what_was_left(const TreeRemoval& removal, std::string_view folder_name);

// What ends a sentence on an incomplete removal: advice to close what may hold the folder,
// or a bare "." where closing programs cannot free anything that was left: other mounts,
// which none holds, and what the removal could not open for want of descriptors.
std::string removal_advice(const TreeRemoval& removal);

}  // namespace pelk
