#include "util/copy_temporary.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "util/folder_entries.h"
#include "util/os_error.h"

namespace pelk {

namespace {

constexpr std::string_view kCopyMark = ".pelk-copy-";
// mkostemp's "XXXXXX".
constexpr std::size_t kUniqueLength = 6;

using FileId = std::pair<dev_t, ino_t>;

// This process's copies being written: all that tells of them where the file system has no
// locks.
class OwnCopies {
 public:
  void add(FileId id) {
    std::lock_guard lock(mutex_);
    ids_.insert(id);
  }
  void remove(FileId id) {
    std::lock_guard lock(mutex_);
    ids_.erase(id);
  }
  bool contains(FileId id) {
    std::lock_guard lock(mutex_);
    return ids_.count(id) > 0;
  }

 private:
  std::mutex mutex_;
  std::set<FileId> ids_;
};

OwnCopies& own_copies() {
  static OwnCopies copies;
  return copies;
}

bool is_unique_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The named entry of dir_fd is still the open file.
bool still_named(int dir_fd, const char* name, const struct stat& open) {
  struct stat named;
  return ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

}  // namespace

bool is_copy_temporary(std::string_view name) {
  if (name.size() != kCopyMark.size() + kUniqueLength || name.substr(0, kCopyMark.size()) != kCopyMark) return false;
  for (char c : name.substr(kCopyMark.size()))
    if (!is_unique_char(c)) return false;
  return true;
}

Result<CopyTemporary> CopyTemporary::create(const std::filesystem::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(last_os_error_text());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = (folder / (std::string(kCopyMark) + "XXXXXX")).native();
    UniqueFd file(::mkostemp(path.data(), O_CLOEXEC));
    if (!file) return fail(last_os_error_text());
    std::string name = std::filesystem::path(path).filename().native();
    struct stat st;
    UniqueFd hold;
    if (::fstat(file.get(), &st) == 0) hold.reset(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (!hold) {
      int error = errno;
      ::unlinkat(dir.get(), name.c_str(), 0);
      return fail(os_error_text(error));
    }
    FileId id{st.st_dev, st.st_ino};
    own_copies().add(id);
    // Waits only while a cleaner that opened it first looks at it. Without locks (ENOLCK)
    // the copy goes on unheld.
    while (::flock(hold.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    // That cleaner may have removed it before the lock was ours: then another one.
    if (still_named(dir.get(), name.c_str(), st))
      return CopyTemporary(std::move(file), std::move(hold), std::move(path), st.st_dev, st.st_ino);
    own_copies().remove(id);
  }
  return fail(os_error_text(EEXIST));
}

CopyTemporary::~CopyTemporary() {
  if (hold_) own_copies().remove(FileId{dev_, ino_});
}

bool remove_copy_leftover(int dir_fd, const char* name) {
  if (!is_copy_temporary(name)) return false;
  // Non-blocking and not followed: a FIFO or a link of that name stays as it is.
  UniqueFd file(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if (own_copies().contains(FileId{st.st_dev, st.st_ino})) return true;
  int locked;
  while ((locked = ::flock(file.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  // Refused (EWOULDBLOCK): a copy holds it. A file system without locks shows no holder.
  if (locked != 0 && errno != ENOLCK) return true;
  if (still_named(dir_fd, name, st)) ::unlinkat(dir_fd, name, 0);
  return true;
}

void remove_copy_leftovers(int dir_fd) {
  // A listing that breaks off leaves the rest to the next sweep: nothing is decided on it.
  (void)for_each_entry(dir_fd, [dir_fd](const char* name, unsigned char) {
    remove_copy_leftover(dir_fd, name);
    return true;
  });
}

}  // namespace pelk
