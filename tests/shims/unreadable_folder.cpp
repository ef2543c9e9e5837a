// Preloaded into a program to stand for a folder its user may not read, as tests run as root,
// who may read any: opening the folder named by PELK_UNREADABLE_FOLDER answers EACCES. What
// is inside stays reachable by path, as the folder's search permission would allow.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

bool is_the_folder(int dir_fd, const char* path, int flags) {
  const char* folder = std::getenv("PELK_UNREADABLE_FOLDER");
  if (!folder || (flags & O_PATH)) return false;
  struct stat refused, opened;
  return ::stat(folder, &refused) == 0 &&
         ::fstatat(dir_fd, path, &opened, (flags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
         refused.st_dev == opened.st_dev && refused.st_ino == opened.st_ino;
}

int open_unless_the_folder(int dir_fd, const char* path, int flags, va_list args) {
  mode_t mode = ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? va_arg(args, mode_t) : 0;
  if (is_the_folder(dir_fd, path, flags)) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_openat, dir_fd, path, flags, mode));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = open_unless_the_folder(AT_FDCWD, path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = open_unless_the_folder(AT_FDCWD, path, flags, args);
  va_end(args);
  return fd;
}

int openat(int dir_fd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = open_unless_the_folder(dir_fd, path, flags, args);
  va_end(args);
  return fd;
}

int openat64(int dir_fd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = open_unless_the_folder(dir_fd, path, flags, args);
  va_end(args);
  return fd;
}

}
