#include "util/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "util/folder_entries.h"
#include "util/free_name_rename.h"
#include "util/os_error.h"
#include "util/text.h"
#include "util/unique_fd.h"

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

namespace pelk {

namespace {

// Each level below holds one descriptor; deeper folders are moved up to the top instead,
// so no tree, however deep, runs out of them.
constexpr int kMaxDepth = 64;
constexpr const char* kLiftedMark = ".lifted-";
// Why a folder of another mount stays.
constexpr int kOtherMount = EXDEV;

// The mount the open file is on; nothing when the system does not tell. The device number
// would not do: a bind mount of the same file system has the same one.
std::optional<std::uint64_t> mount_of(int fd) {
  struct statx stx;
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) == 0 && (stx.stx_mask & STATX_MNT_ID))
    return stx.stx_mnt_id;
  // Kernels before 5.8 give the mount only with a file handle.
  alignas(file_handle) unsigned char bytes[sizeof(file_handle) + MAX_HANDLE_SZ];
  auto* handle = reinterpret_cast<file_handle*>(bytes);
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mount_id = 0;
  if (::name_to_handle_at(fd, "", handle, &mount_id, AT_EMPTY_PATH) == 0)
    return static_cast<std::uint64_t>(mount_id);
  return std::nullopt;
}

// Whether the open folder fd lies on the given mount; a mount that cannot be told is not.
bool on_mount(int fd, std::uint64_t mount) {
  auto own = mount_of(fd);
  return own && *own == mount;
}

struct Removal {
  int top_fd;
  std::uint64_t mount;
  unsigned next_lift = 0;
  bool lifted = false;
  // The folder being emptied, relative to the top, each name followed by "/".
  std::string path;
  TreeRemoval result;
};

bool gone(int result) { return result == 0 || errno == ENOENT; }

// Notes name in the folder being emptied as left, when it is the first thing left.
void leave(Removal& r, const char* name, int error) {
  if (!r.result.complete) return;
  r.result = TreeRemoval{false, r.path + name, error};
}

bool remove_entry(Removal& r, int parent_fd, const char* name, unsigned char type, int depth);

// Answers 0, or why the folder could not be listed: then that is why it stays, not that it
// is not empty.
int empty_folder(Removal& r, int fd, int depth) {
  return for_each_entry(fd, [&](const char* name, unsigned char type) {
    remove_entry(r, fd, name, type, depth + 1);
    return true;
  });
}

// Moves a folder too deep to walk now up into the top folder, for the next pass.
void lift(Removal& r, int parent_fd, const char* name) {
  if (rename_to_free_name(parent_fd, name, r.top_fd, kLiftedMark, r.next_lift))
    r.lifted = true;
  else
    leave(r, name, errno);
}

bool remove_entry(Removal& r, int parent_fd, const char* name, unsigned char type, int depth) {
  if (type != DT_DIR) {
    if (gone(::unlinkat(parent_fd, name, 0))) return true;
    if (errno != EISDIR) {
      leave(r, name, errno);
      return false;
    }
  }
  if (depth >= kMaxDepth) {
    lift(r, parent_fd, name);
    return false;
  }
  UniqueFd sub(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!sub) {
    // Swapped for a link or a file since it was listed: that goes itself.
    if (errno == ENOTDIR || errno == ELOOP) {
      if (gone(::unlinkat(parent_fd, name, 0))) return true;
    } else if (errno == ENOENT) {
      return true;
    }
    leave(r, name, errno);
    return false;
  }
  if (!on_mount(sub.get(), r.mount)) {
    leave(r, name, kOtherMount);
    return false;
  }
  std::size_t path_size = r.path.size();
  r.path.append(name).push_back('/');
  int unlisted = empty_folder(r, sub.get(), depth);
  r.path.resize(path_size);
  if (gone(::unlinkat(parent_fd, name, AT_REMOVEDIR))) return true;
  leave(r, name, unlisted ? unlisted : errno);
  return false;
}

TreeRemoval left_itself(int error) { return TreeRemoval{false, "", error}; }

}  // namespace

TreeRemoval remove_tree_noting_left(int dir_fd, const char* name) {
  UniqueFd top(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!top) {
    if (errno == ENOENT) return {};
    if ((errno == ENOTDIR || errno == ELOOP) && gone(::unlinkat(dir_fd, name, 0))) return {};
    return left_itself(errno);
  }
  // The folder given is another mount when it is not on its parent's.
  auto mount = mount_of(dir_fd);
  if (!mount || !on_mount(top.get(), *mount)) return left_itself(kOtherMount);
  Removal r{top.get(), *mount};
  int unlisted = 0;
  do {
    r.lifted = false;
    unlisted = empty_folder(r, top.get(), 0);
  } while (r.lifted && !unlisted);
  if (!gone(::unlinkat(dir_fd, name, AT_REMOVEDIR)) && r.result.complete)
    return left_itself(unlisted ? unlisted : errno);
  return r.result;
}

TreeRemoval remove_tree_noting_left(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  UniqueFd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno == ENOENT ? TreeRemoval{} : left_itself(errno);
  return remove_tree_noting_left(dir.get(), path.filename().c_str());
}

bool remove_tree_at(int dir_fd, const char* name) { return remove_tree_noting_left(dir_fd, name).complete; }

bool remove_tree(const std::filesystem::path& path) { return remove_tree_noting_left(path).complete; }

std::string what_was_left(const TreeRemoval& removal, std::string_view folder_name) {
  std::string what = removal.first_left.empty() ? lossy_utf8(folder_name) : lossy_utf8(removal.first_left);
  if (removal.error == kOtherMount) return what + " is another drive's folder mounted there, left as it is";
  return what + " could not be removed: " + os_error_text(removal.error);
}

}  // namespace pelk
