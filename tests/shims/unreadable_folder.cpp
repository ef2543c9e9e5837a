// Preloaded into a program to stand for a folder it cannot open or read, as tests run as root,
// who may read any: opening the folder named by PELK_UNREADABLE_FOLDER answers EACCES, or the
// error numbered by PELK_UNREADABLE_FOLDER_ERROR (EMFILE: as when descriptors run short). With
// PELK_UNREADABLE_FOLDER_READ set, the folder opens and reading its entries fails so instead.
// With PELK_UNREADABLE_FOLDER_AFTER=N, the folder opens and each read from its beginning
// gives its first N entries ("." and ".." aside), then fails so if there are more, as a disk
// or a network share that drops off does. Both getdents64 and readdir break off.
// What is inside stays reachable by path, as the folder's search permission would allow.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <mutex>

namespace {

const char* the_folder() { return std::getenv("PELK_UNREADABLE_FOLDER"); }

bool is_the_folder(const struct stat& st) {
  struct stat refused;
  return ::stat(the_folder(), &refused) == 0 && refused.st_dev == st.st_dev && refused.st_ino == st.st_ino;
}

// The entries a read gives before it breaks off; -1: none, whatever the folder holds.
long entries_before_failure() {
  const char* after = std::getenv("PELK_UNREADABLE_FOLDER_AFTER");
  return after ? std::atol(after) : -1;
}

bool fails_on_reading() {
  return std::getenv("PELK_UNREADABLE_FOLDER_READ") != nullptr || entries_before_failure() >= 0;
}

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

bool is_dot(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

bool reads_the_folder(int fd) {
  struct stat listed;
  return the_folder() && fails_on_reading() && ::fstat(fd, &listed) == 0 && is_the_folder(listed);
}

// A read from the folder's beginning gives its first entries and leaves the descriptor's place
// after the last of them; any read from elsewhere that would give more fails.
ssize_t broken_getdents64(int fd, void* buffer, size_t size) {
  long after = entries_before_failure();
  if (after < 0) {
    errno = the_error();
    return -1;
  }
  bool from_start = ::lseek(fd, 0, SEEK_CUR) == 0;
  ssize_t got = ::syscall(SYS_getdents64, fd, buffer, size);
  if (got <= 0) return got;
  if (!from_start) {
    errno = the_error();
    return -1;
  }
  ssize_t kept = 0;
  long given = 0;
  const dirent64* last = nullptr;
  while (kept < got) {
    const auto* entry = reinterpret_cast<const dirent64*>(static_cast<char*>(buffer) + kept);
    if (!is_dot(entry->d_name) && given++ == after) break;
    kept += entry->d_reclen;
    last = entry;
  }
  if (kept == 0) {
    errno = the_error();
    return -1;
  }
  if (kept < got) ::lseek(fd, last->d_off, SEEK_SET);
  return kept;
}

// readdir keeps its own place: the entries given since the stream was at its beginning are
// counted per stream, until it is closed.
struct StreamCount {
  DIR* stream = nullptr;
  long given = 0;
};
StreamCount counts[64];
std::mutex counts_mutex;

StreamCount* count_of(DIR* stream) {
  for (auto& c : counts)
    if (c.stream == stream) return &c;
  for (auto& c : counts)
    if (!c.stream) return &(c = StreamCount{stream, 0});
  return nullptr;
}

template <class Entry>
Entry* broken_readdir(DIR* stream, Entry* (*next)(DIR*)) {
  if (!reads_the_folder(::dirfd(stream))) return next(stream);
  long after = entries_before_failure();
  if (after < 0) {
    errno = the_error();
    return nullptr;
  }
  std::lock_guard lock(counts_mutex);
  StreamCount* count = count_of(stream);
  if (count && ::telldir(stream) == 0) count->given = 0;
  Entry* entry = next(stream);
  if (!entry || !count || is_dot(entry->d_name)) return entry;
  if (count->given >= after) {
    errno = the_error();
    return nullptr;
  }
  ++count->given;
  return entry;
}

template <class Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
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
  if (reads_the_folder(fd)) return broken_getdents64(fd, buffer, size);
  return ::syscall(SYS_getdents64, fd, buffer, size);
}

struct dirent* readdir(DIR* stream) {
  static auto next = real<struct dirent* (*)(DIR*)>("readdir");
  return broken_readdir(stream, next);
}

struct dirent64* readdir64(DIR* stream) {
  static auto next = real<struct dirent64* (*)(DIR*)>("readdir64");
  return broken_readdir(stream, next);
}

int closedir(DIR* stream) {
  static auto next = real<int (*)(DIR*)>("closedir");
  {
    std::lock_guard lock(counts_mutex);
    for (auto& c : counts)
      if (c.stream == stream) c = StreamCount{};
  }
  return next(stream);
}

}
