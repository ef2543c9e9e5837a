#include "util/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "util/unique_fd.h"

namespace pelk {

namespace {

// Each level below holds two descriptors; deeper folders are moved up to the top instead,
// so no tree, however deep, runs out of them.
constexpr int kMaxDepth = 64;
constexpr const char* kLiftedMark = ".lifted-";

struct Removal {
  int top_fd;
  dev_t device;
  unsigned next_lift = 0;
  bool lifted = false;
};

bool gone(int result) { return result == 0 || errno == ENOENT; }

bool remove_entry(Removal& r, int parent_fd, const char* name, unsigned char type, int depth);

// Removes what the folder holds; the descriptor is the listing's from here.
void empty_folder(Removal& r, UniqueFd fd, int depth) {
  DIR* dir = ::fdopendir(fd.get());
  if (!dir) return;
  fd.release();
  int dir_fd = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    remove_entry(r, dir_fd, name, entry->d_type, depth + 1);
  }
  ::closedir(dir);
}

// Moves a folder too deep to walk now up into the top folder, for the next pass.
void lift(Removal& r, int parent_fd, const char* name) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string lifted = kLiftedMark + std::to_string(r.next_lift++);
    if (::renameat2(parent_fd, name, r.top_fd, lifted.c_str(), RENAME_NOREPLACE) == 0) {
      r.lifted = true;
      return;
    }
    if (errno != EEXIST) return;
  }
}

bool remove_entry(Removal& r, int parent_fd, const char* name, unsigned char type, int depth) {
  if (type != DT_DIR) {
    if (gone(::unlinkat(parent_fd, name, 0))) return true;
    if (errno != EISDIR) return false;
  }
  if (depth >= kMaxDepth) {
    lift(r, parent_fd, name);
    return false;
  }
  UniqueFd sub(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!sub) {
    // Swapped for a link or a file since it was listed: that goes itself.
    if (errno == ENOTDIR || errno == ELOOP) return gone(::unlinkat(parent_fd, name, 0));
    return errno == ENOENT;
  }
  struct stat st;
  // Another file system mounted there is not ours to empty.
  if (::fstat(sub.get(), &st) != 0 || st.st_dev != r.device) return false;
  empty_folder(r, std::move(sub), depth);
  return gone(::unlinkat(parent_fd, name, AT_REMOVEDIR));
}

}  // namespace

bool remove_tree_at(int dir_fd, const char* name) {
  UniqueFd top(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!top) {
    if (errno == ENOTDIR || errno == ELOOP) return gone(::unlinkat(dir_fd, name, 0));
    return errno == ENOENT;
  }
  struct stat st;
  if (::fstat(top.get(), &st) != 0) return false;
  Removal r{top.get(), st.st_dev};
  do {
    r.lifted = false;
    // Each pass lists from the beginning, through an open description of its own.
    UniqueFd fresh(::openat(top.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fresh) return false;
    empty_folder(r, std::move(fresh), 0);
  } while (r.lifted);
  return gone(::unlinkat(dir_fd, name, AT_REMOVEDIR));
}

bool remove_tree(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  UniqueFd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno == ENOENT;
  return remove_tree_at(dir.get(), path.filename().c_str());
}

}  // namespace pelk
