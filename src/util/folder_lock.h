#pragma once
// An advisory lock that a process holds on a folder while it works in it. The system drops
// it with the descriptor, and so with the process however that ends: a folder whose lock
// nobody holds is one that no process works in any more, whichever process that was.
#include <filesystem>

#include "util/unique_fd.h"

namespace pelk {

class FolderLock {
 public:
  FolderLock() = default;
  // The folder's lock, taken at once when no one holds it (or, with wait, once its holder
  // lets go); an empty lock when it is held or the folder cannot be opened.
  static FolderLock take(const std::filesystem::path& folder, bool wait);
  // The same for the folder name inside the open folder dir_fd, without waiting; a link
  // there is not followed.
  static FolderLock take_at(int dir_fd, const char* name);
  bool held() const { return fd_.valid(); }

 private:
  explicit FolderLock(UniqueFd fd) : fd_(std::move(fd)) {}
  static FolderLock lock(UniqueFd fd, bool wait);
  UniqueFd fd_;
};

}  // namespace pelk
