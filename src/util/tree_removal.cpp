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

// The mount the entry name of the open folder dir_fd is on (flags as for statx: AT_EMPTY_PATH
// with "" for dir_fd itself); nothing when the system does not tell. The device number would
// not do: a bind mount of the same file system has the same one.
std::optional<std::uint64_t> mount_at(int dir_fd, const char* name, int flags) {
  struct statx stx;
  if (::statx(dir_fd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) == 0 && (stx.stx_mask & STATX_MNT_ID))
    return stx.stx_mnt_id;
  // Kernels before 5.8 give the mount only with a file handle.
  alignas(file_handle) unsigned char bytes[sizeof(file_handle) + MAX_HANDLE_SZ];
  auto* handle = reinterpret_cast<file_handle*>(bytes);
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mount_id = 0;
  if (::name_to_handle_at(dir_fd, name, handle, &mount_id, flags & AT_EMPTY_PATH) == 0)
    return static_cast<std::uint64_t>(mount_id);
  return std::nullopt;
}

std::optional<std::uint64_t> mount_of(int fd) { return mount_at(fd, "", AT_EMPTY_PATH); }

// Whether the open folder fd lies on the given mount; a mount that cannot be told is not.
bool on_mount(int fd, std::uint64_t mount) {
  auto own = mount_of(fd);
  return own && *own == mount;
}

// Why the entry name of dir_fd, on the given mount, could not be removed or moved: busy as
// the root of another mount, it is that mount (mounted, kMountedFolder or kMountedFile),
// left as it is.
int why_not_removed(int dir_fd, const char* name, std::uint64_t mount, int error, int mounted) {
  if (error != EBUSY) return error;
  auto own = mount_at(dir_fd, name, 0);
  return own && *own != mount ? mounted : error;
}

struct Removal {
  int top_fd;
  std::uint64_t mount;
  const RecordNames& records_last;
  const KeepEntry* keep = nullptr;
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
    ++r.result.unnamed[error];
  }
}

bool remove_entry(Removal& r, int parent_fd, const char* name, unsigned char type, int depth);

bool is_record(const Removal& r, std::string_view name) {
  return std::find(r.records_last.begin(), r.records_last.end(), name) != r.records_last.end();
}

// Answers 0, or why the folder could not be listed: then that is why it stays, not that it
// is not empty.
int empty_folder(Removal& r, int fd, int depth) {
  std::size_t left_before = r.left_count, kept_before = r.result.kept;
  std::vector<std::pair<std::string, unsigned char>> records;
  int unlisted = for_each_entry(fd, [&](const char* name, unsigned char type) {
    if (is_record(r, name))
      records.emplace_back(name, type);
    else
      remove_entry(r, fd, name, type, depth + 1);
    return true;
  });
  // The top folder still holds what was lifted into it until the pass that meets no more.
  bool all_else_went =
      !unlisted && r.left_count == left_before && r.result.kept == kept_before && !(depth == 0 && r.lifted);
  if (all_else_went)
    for (const auto& [name, type] : records) remove_entry(r, fd, name.c_str(), type, depth + 1);
  return unlisted;
}

// Moves a folder too deep to walk now up into the top folder, for the next pass.
void lift(Removal& r, int parent_fd, const char* name) {
  if (rename_to_free_name(parent_fd, name, r.top_fd, kLiftedMark, r.next_lift))
    r.lifted = true;
  else
    leave(r, name, why_not_removed(parent_fd, name, r.mount, errno, kMountedFolder));
}

bool remove_entry(Removal& r, int parent_fd, const char* name, unsigned char type, int depth) {
  if (r.keep && (*r.keep)(parent_fd, name, r.path + name)) {
    ++r.result.kept;
    return false;
  }
  if (type != DT_DIR) {
    if (gone(::unlinkat(parent_fd, name, 0))) return true;
    // A folder answers EISDIR before it could answer busy as a mount.
    if (errno != EISDIR) {
      leave(r, name, why_not_removed(parent_fd, name, r.mount, errno, kMountedFile));
      return false;
    }
  }
  // What a keep hook keeps must stay where it is: its folders are walked where they are.
  if (depth >= kMaxDepth && !r.keep) {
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
    leave(r, name, kMountedFolder);
    return false;
  }
  std::size_t path_size = r.path.size();
  std::size_t left_before = r.left_count, kept_before = r.result.kept;
  r.path.append(name).push_back('/');
  int unlisted = empty_folder(r, sub.get(), depth);
  r.path.resize(path_size);
  if (gone(::unlinkat(parent_fd, name, AT_REMOVEDIR))) return true;
  // A folder that could not be listed is named with why. One kept by what was left or kept
  // in it is not: that names the cause.
  bool not_empty = errno == ENOTEMPTY || errno == EEXIST;
  if (unlisted)
    leave(r, name, unlisted);
  else if (!not_empty || (r.left_count == left_before && r.result.kept == kept_before))
    leave(r, name, errno);
  return false;
}

TreeRemoval left_itself(int error) { return TreeRemoval{false, "", error}; }

TreeRemoval remove_tree_from(int dir_fd, const char* name, const RecordNames& records_last, const KeepEntry* keep) {
  if (keep && (*keep)(dir_fd, name, "")) {
    TreeRemoval kept_whole;
    kept_whole.kept = 1;
    return kept_whole;
  }
  // The folder given is another mount when it is not on its parent's.
  auto mount = mount_of(dir_fd);
  UniqueFd top(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!top) {
    if (errno == ENOENT) return {};
    if (errno != ENOTDIR && errno != ELOOP) return left_itself(errno);
    if (gone(::unlinkat(dir_fd, name, 0))) return {};
    int error = errno;
    return left_itself(mount ? why_not_removed(dir_fd, name, *mount, error, kMountedFile) : error);
  }
  if (!mount || !on_mount(top.get(), *mount)) return left_itself(kMountedFolder);
  Removal r{top.get(), *mount, records_last, keep};
  int unlisted = 0;
  do {
    // Each pass meets again all that stays: the last one alone tells what was left.
    r.result = {};
    r.left_count = 0;
    r.lifted = false;
    unlisted = empty_folder(r, top.get(), 0);
  } while (r.lifted && !unlisted);
  // A folder that stays for what was kept in it is not left.
  if (!gone(::unlinkat(dir_fd, name, AT_REMOVEDIR)) && r.result.complete && (unlisted || r.result.kept == 0)) {
    TreeRemoval left = left_itself(unlisted ? unlisted : errno);
    left.kept = r.result.kept;
    return left;
  }
  return r.result;
}

TreeRemoval remove_tree_by_path(const std::filesystem::path& path, const RecordNames& records_last,
                                const KeepEntry* keep) {
  std::filesystem::path parent = path.parent_path();
  UniqueFd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno == ENOENT ? TreeRemoval{} : left_itself(errno);
  return remove_tree_from(dir.get(), path.filename().c_str(), records_last, keep);
}

}  // namespace

TreeRemoval remove_tree_noting_left(int dir_fd, const char* name, const RecordNames& records_last) {
  return remove_tree_from(dir_fd, name, records_last, nullptr);
}

TreeRemoval remove_tree_noting_left(const std::filesystem::path& path, const RecordNames& records_last) {
  return remove_tree_by_path(path, records_last, nullptr);
}

TreeRemoval remove_tree_keeping(const std::filesystem::path& path, const KeepEntry& keep) {
  return remove_tree_by_path(path, {}, &keep);
}

bool remove_tree_at(int dir_fd, const char* name) { return remove_tree_noting_left(dir_fd, name).complete; }

bool remove_tree(const std::filesystem::path& path) { return remove_tree_noting_left(path).complete; }

namespace {

bool is_mount(int cause) { return cause == kMountedFolder || cause == kMountedFile; }

// Whether closing a program may free what was left for this cause: not another mount, which
// no program holds, nor a folder not opened for want of descriptors, which the removal itself
// ran short of.
bool closing_may_help(int cause) { return !is_mount(cause) && cause != EMFILE && cause != ENFILE; }

// Everything named, the first included.
std::vector<LeftThing> named_left(const TreeRemoval& removal) {
  std::vector<LeftThing> named{LeftThing{removal.first_left, removal.error}};
  named.insert(named.end(), removal.more_left.begin(), removal.more_left.end());
  return named;
}

bool left_only_mounts(const TreeRemoval& removal) {
  if (removal.complete) return false;
  auto named = named_left(removal);
  return std::all_of(named.begin(), named.end(), [](const LeftThing& thing) { return is_mount(thing.error); }) &&
         std::all_of(removal.unnamed.begin(), removal.unnamed.end(),
                     [](const auto& counted) { return counted.second == 0 || is_mount(counted.first); });
}

std::size_t unnamed_for(const TreeRemoval& removal, int cause) {
  auto counted = removal.unnamed.find(cause);
  return counted == removal.unnamed.end() ? 0 : counted->second;
}

// What follows the names of mounts left, by how many folders and files they are.
std::string mounted_there(std::size_t folders, std::size_t files) {
  if (folders + files == 1)
    return std::string(" is another drive's ") + (files ? "file" : "folder") + " mounted there, left as it is";
  const char* kinds = files == 0 ? "folders" : folders == 0 ? "files" : "files and folders";
  return std::string(" are other drives' ") + kinds + " mounted there, left as they are";
}

}  // namespace

std::string what_was_left(const TreeRemoval& removal, std::string_view folder_name) {
  std::vector<LeftThing> named = named_left(removal);
  std::size_t unnamed = 0;
  for (const auto& [cause, count] : removal.unnamed) unnamed += count;
  bool only_mounts = left_only_mounts(removal);
  // One clause per cause, in the order first met; mounts of both kinds make one.
  auto clause_of = [](int cause) { return is_mount(cause) ? kMountedFolder : cause; };
  std::vector<int> clauses;
  for (const auto& thing : named)
    if (std::find(clauses.begin(), clauses.end(), clause_of(thing.error)) == clauses.end())
      clauses.push_back(clause_of(thing.error));
  std::string text;
  for (int clause : clauses) {
    std::vector<std::string> names;
    std::size_t folders = 0, files = 0;
    for (const auto& thing : named) {
      if (clause_of(thing.error) != clause) continue;
      names.push_back(lossy_utf8(thing.path.empty() ? folder_name : thing.path));
      ++(thing.error == kMountedFile ? files : folders);
    }
    // Mounts alone are one clause, which counts the unnamed ones too.
    std::size_t more = only_mounts ? unnamed : 0;
    if (!text.empty()) text += "; ";
    text += listed_in_words(names, more);
    if (clause == kMountedFolder)
      text += mounted_there(folders + (only_mounts ? unnamed_for(removal, kMountedFolder) : 0),
                            files + (only_mounts ? unnamed_for(removal, kMountedFile) : 0));
    else
      text += " could not be removed: " + os_error_text(clause);
  }
  if (unnamed > 0 && !only_mounts) text += "; and " + std::to_string(unnamed) + " more were left";
  return text;
}

std::string removal_advice(const TreeRemoval& removal) {
  auto named = named_left(removal);
  bool may_help =
      std::any_of(named.begin(), named.end(), [](const LeftThing& thing) { return closing_may_help(thing.error); }) ||
      std::any_of(removal.unnamed.begin(), removal.unnamed.end(),
                  [](const auto& counted) { return counted.second > 0 && closing_may_help(counted.first); });
  return may_help ? ". Close any Explorer window or program using its folder and try again." : ".";
}

}  // namespace pelk
