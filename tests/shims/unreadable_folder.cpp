// Preloaded into a program to stand for a folder it cannot open or read, as tests run as root,
// who may read any: opening the folder named by PELK_UNREADABLE_FOLDER answers EACCES, or the
// error numbered by PELK_UNREADABLE_FOLDER_ERROR (EMFILE: as when descriptors run short). With
// PELK_UNREADABLE_FOLDER_READ set, the folder opens and reading its entries fails so instead.
// What is inside stays reachable by path, as the folder's search permission would allow.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

const char* the_folder() { return std::getenv("PELK_UNREADABLE_FOLDER"); }

bool is_the_folder(const struct stat& st) {
  struct stat refused;
  return ::stat(the_folder(), &refused) == 0 && refused.st_dev == st.st_dev && refused.st_ino == st.st_ino;
}

bool fails_on_reading() { return std::getenv("PELK_UNREADABLE_FOLDER_READ") != nullptr; }

int the_error() {
  const char* error = std::getenv("PELK_UNREADABLE_FOLDER_ERROR");
  return error ? std::atoi(error) : EACCES;
}

bool is_refused_open(int dir_fd, const char* path, int flags) {
  if (!the_folder() || fails_on_reading() || (flags & O_PATH)) return false;
  struct stat opened;
  return ::fstatat(dir_fd, path, &opened, (flags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0) == 0 && is_the_folder(opened);
}

int open_unless_the_folder(int dir_fd, const char* path, int flags, va_list args) {
  mode_t mode = ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? va_arg(args, mode_t) : 0;
  if (is_refused_open(dir_fd, path, flags)) {
    errno = the_error();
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

ssize_t getdents64(int fd, void* buffer, size_t size) {
  struct stat listed;
  if (the_folder() && fails_on_reading() && ::fstat(fd, &listed) == 0 && is_the_folder(listed)) {
    errno = the_error();
    return -1;
  }
  return ::syscall(SYS_getdents64, fd, buffer, size);
}

}
