#include "util/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace pelk {

FolderLock FolderLock::take(const std::filesystem::path& folder, bool wait) {
  // Close-on-exec: a child that outlived the program would otherwise hold the lock for it.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return {};
  int operation = LOCK_EX | (wait ? 0 : LOCK_NB);
  while (::flock(fd.get(), operation) != 0) {
    if (errno != EINTR) return {};
  }
  return FolderLock(std::move(fd));
}

}  // namespace pelk
