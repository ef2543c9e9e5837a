/*
 * Takes an exclusive flock on a folder's descriptor and records why it was refused. take and
 * take_at only open the folder and hand the descriptor to lock.
 */
#include "util/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace pelk {

FolderLock FolderLock::lock(UniqueFd fd, bool wait) {
  FolderLock result;
  if (!fd) return result;
  int operation = LOCK_EX | (wait ? 0 : LOCK_NB);
  // EINTR retries. Any error other than EWOULDBLOCK, ENOLCK or EBADF leaves Refusal::None, as for
  // a lock that could not be tried.
  while (::flock(fd.get(), operation) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK)
      result.refusal_ = Refusal::HeldElsewhere;
    else if (errno == ENOLCK || errno == EBADF)
      result.refusal_ = Refusal::NoLocks;
    return result;
  }
  result.fd_ = std::move(fd);
  return result;
}

// Close-on-exec: a child that outlived the program would otherwise hold the lock for it.
FolderLock FolderLock::take(const std::filesystem::path& folder, bool wait) {
  return lock(UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), wait);
}

FolderLock FolderLock::take_at(int dir_fd, const char* name) {
  return lock(UniqueFd(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)), false);
}

}  // namespace pelk
