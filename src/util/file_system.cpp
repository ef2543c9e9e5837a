/*
 * Thin wrappers over stat, write and mkdir that report failures as the system's error text.
 * same_file compares device and inode once the texts differ. create_dir_all tries the folder
 * itself first and climbs to its parents only on ENOENT, recursing upward.
 */
#include "util/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/os_error.h"

namespace pelk {

bool is_existing_dir(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_existing_file(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

Status write_all(int fd, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, next, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    // n bytes went out: advance past them and write the rest.
    next += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Status create_dir_all(const std::filesystem::path& path) {
  if (path.empty()) return fail(os_error_text(ENOENT));
  // Try the folder itself first, so that the error names what really stood in the way.
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int code = errno;
  // An error other than ENOENT is final unless the path already is a folder, so EEXIST on a folder
  // succeeds and EEXIST on a file reports "File exists".
  if (code != ENOENT) {
    if (is_existing_dir(path)) return {};
    return fail(os_error_text(code));
  }
  auto parent = path.parent_path();
  // Stops climbing at the root or at a relative path's first part, where no parent is left to
  // make.
  if (parent.empty() || parent == path) return fail(os_error_text(code));
  if (auto made = create_dir_all(parent); !made) return made;
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  code = errno;
  // Another thread may have made it in the meantime.
  if (is_existing_dir(path)) return {};
  return fail(os_error_text(code));
}

}  // namespace pelk
