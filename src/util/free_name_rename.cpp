#include "util/free_name_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace pelk {

namespace {

// The file system has no no-replace renames (NFS, FAT).
bool no_such_rename(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// A plain rename to a name looked at first. A folder renamed onto a folder that appeared
// meanwhile replaces it only when that one is empty, so nothing is lost; otherwise the name
// counts as taken.
bool rename_if_free(int from_dir_fd, const char* name, int to_dir_fd, const char* free_name) {
  struct stat st;
  if (::fstatat(to_dir_fd, free_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT) return false;
  if (::renameat(from_dir_fd, name, to_dir_fd, free_name) == 0) return true;
  if (errno == ENOTEMPTY || errno == ENOTDIR || errno == EISDIR) errno = EEXIST;
  return false;
}

}  // namespace

std::optional<std::string> rename_to_free_name(int from_dir_fd, const char* name, int to_dir_fd,
                                               std::string_view prefix, unsigned& number) {
  bool plain = false;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string free_name = std::string(prefix) + std::to_string(number++);
    if (!plain) {
      if (::renameat2(from_dir_fd, name, to_dir_fd, free_name.c_str(), RENAME_NOREPLACE) == 0) return free_name;
      plain = no_such_rename(errno);
      if (plain) --number;  // the same name again, the other way
      else if (errno != EEXIST) return std::nullopt;
      continue;
    }
    if (rename_if_free(from_dir_fd, name, to_dir_fd, free_name.c_str())) return free_name;
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

}  // namespace pelk
