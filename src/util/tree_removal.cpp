#include "util/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  std::size_t left_count = 0;
};

bool gone(int result) { return result == 0 || errno == ENOENT; }

// Notes name in the folder being emptied as left: by name while few are, else counted.
void leave(Removal& r, const char* name, int error) {
  ++r.left_count;
  if (r.result.complete) {
    r.result.complete = false;
    r.result.first_left = r.path + name;
    r.result.error = error;
  } else if (r.result.more_left.size() + 1 < kNamedLeft) {
    r.result.more_left.push_back(LeftThing{r.path + name, error});
  } else {
    ++(error == kOtherMount ? r.result.unnamed_mounts : r.result.unnamed_others);
  }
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
  std::size_t left_before = r.left_count;
  r.path.append(name).push_back('/');
  int unlisted = empty_folder(r, sub.get(), depth);
  r.path.resize(path_size);
  if (gone(::unlinkat(parent_fd, name, AT_REMOVEDIR))) return true;
  // A folder that could not be listed is named with why. One kept by what was left in it is
  // not: what was left names the cause.
  bool not_empty = errno == ENOTEMPTY || errno == EEXIST;
  if (unlisted)
    leave(r, name, unlisted);
  else if (!not_empty || r.left_count == left_before)
    leave(r, name, errno);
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

namespace {

bool left_only_mounts(const TreeRemoval& removal) {
  if (removal.complete || removal.error != kOtherMount || removal.unnamed_others > 0) return false;
  return std::all_of(removal.more_left.begin(), removal.more_left.end(),
                     [](const LeftThing& thing) { return thing.error == kOtherMount; });
}

// "a", "a and b", "a, b and c", "a, b, c and 2 more".
std::string listed(const std::vector<std::string>& names, std::size_t more) {
  std::string text;
  std::size_t count = names.size() + (more > 0 ? 1 : 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == count ? " and " : ", ";
    text += names[i];
  }
  if (more > 0) text += " and " + std::to_string(more) + " more";
  return text;
}

}  // namespace

std::string what_was_left(const TreeRemoval& removal, std::string_view folder_name) {
  std::vector<LeftThing> named{LeftThing{removal.first_left, removal.error}};
  named.insert(named.end(), removal.more_left.begin(), removal.more_left.end());
  std::size_t unnamed = removal.unnamed_mounts + removal.unnamed_others;
  bool only_mounts = left_only_mounts(removal);
  // One clause per cause, in the order first met.
  std::vector<int> causes;
  for (const auto& thing : named)
    if (std::find(causes.begin(), causes.end(), thing.error) == causes.end()) causes.push_back(thing.error);
  std::string text;
  for (int cause : causes) {
    std::vector<std::string> names;
    for (const auto& thing : named)
      if (thing.error == cause) names.push_back(lossy_utf8(thing.path.empty() ? folder_name : thing.path));
    // Mounts alone are one clause, which counts the unnamed ones too.
    std::size_t more = only_mounts ? unnamed : 0;
    if (!text.empty()) text += "; ";
    text += listed(names, more);
    if (cause != kOtherMount)
      text += " could not be removed: " + os_error_text(cause);
    else if (names.size() + more > 1)
      text += " are other drives' folders mounted there, left as they are";
    else
      text += " is another drive's folder mounted there, left as it is";
  }
  if (unnamed > 0 && !only_mounts) text += "; and " + std::to_string(unnamed) + " more were left";
  return text;
}

std::string removal_advice(const TreeRemoval& removal) {
  if (left_only_mounts(removal)) return ".";
  return ". Close any Explorer window or program using its folder and try again.";
}

}  // namespace pelk
