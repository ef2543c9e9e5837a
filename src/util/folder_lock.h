#pragma once
// An advisory lock that a process holds on a folder while it works in it. The system drops
// it with the descriptor, and so with the process however that ends: a folder whose lock
// nobody holds is one that no process works in any more, whichever process that was.
// Some file systems offer no such locks (NFS without its lock service answers ENOLCK, and
// its emulation refuses folders); there nobody can hold one, so nobody is taken to. A lock
// that could not be tried at all (the folder cannot be opened, or flock fails otherwise)
// tells nothing either way.
#include <filesystem>

#include "util/unique_fd.h"

namespace pelk {

class FolderLock {
 public:
  FolderLock() = default;
  // The folder's lock, taken at once when no one holds it (or, with wait, once its holder
  // lets go). Not held when another descriptor holds it, when its file system offers no
  // locks, or when it could not be tried.
  static FolderLock take(const std::filesystem::path& folder, bool wait);
  // The same for the folder name inside the open folder dir_fd, without waiting; a link
  // there is not followed.
  static FolderLock take_at(int dir_fd, const char* name);
  // Taken by this lock.
  bool held() const { return fd_.valid(); }
  // Refused because another descriptor, in this process or another, holds it: the only
  // answer that tells of someone working in the folder.
  bool held_elsewhere() const { return refusal_ == Refusal::HeldElsewhere; }
  // Its file system offers no locks (ENOLCK, or EBADF from an emulation that refuses
  // folders): no other process can be known to work there.
  bool no_locks_here() const { return refusal_ == Refusal::NoLocks; }
  // No other process works in the folder, as far as any lock can tell: taken here, or its
  // file system has no locks. A lock that could not be tried (the folder cannot be opened,
  // also when it is gone) is no such answer.
  bool no_other_holder() const { return held() || no_locks_here(); }

 private:
  // What refused the lock: nothing when it is held or could not be tried.
  enum class Refusal { None, HeldElsewhere, NoLocks };
  static FolderLock lock(UniqueFd fd, bool wait);
  UniqueFd fd_;
  Refusal refusal_ = Refusal::None;
};

}  // namespace pelk
