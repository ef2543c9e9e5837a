#include "platform/spawned_children.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/posix/pidfd.h"

namespace pelk {

SpawnedChildren& SpawnedChildren::instance() {
  // Never destroyed: detached threads may still spawn or reap while the program exits.
  static auto* children = new SpawnedChildren;
  return *children;
}

void SpawnedChildren::list(pid_t pid, const std::string& tree_mark) {
  // The child cannot have been reaped yet: only its owner waits for it, after this.
  children_[pid] = Child{tree_mark, UniqueFd(open_pidfd(pid))};
}

pid_t SpawnedChildren::reap_listed(pid_t pid, int* status) {
  std::lock_guard lock(mutex_);
  pid_t reaped;
  while ((reaped = ::waitpid(pid, status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (reaped != 0) children_.erase(pid);  // reaped now, or not a child any more
  return reaped;
}

std::optional<SpawnedChildren::Listed> SpawnedChildren::look_up(pid_t pid) {
  std::lock_guard lock(mutex_);
  auto it = children_.find(pid);
  if (it == children_.end()) return std::nullopt;
  Listed listed{it->second.tree_mark, {}};
  if (it->second.pidfd) listed.pidfd.reset(::fcntl(it->second.pidfd.get(), F_DUPFD_CLOEXEC, 0));
  return listed;
}

bool SpawnedChildren::reap_unlisted(pid_t pid) {
  std::lock_guard lock(mutex_);
  if (pid <= 0 || children_.count(pid)) return false;
  int status;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace pelk
