#pragma once
// The children this process started itself and waits for by their id, from the moment they
// exist until they are reaped. Whoever reaps other children (orphans that came back to this
// process) must leave these alone: listing, looking up and reaping share one lock.
#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "util/unique_fd.h"

namespace pelk {

class SpawnedChildren {
 public:
  static SpawnedChildren& instance();

  // Runs spawn (answering the new child's id, or -1) with the list locked and lists the
  // child at once, so that no reaper ever sees it unlisted. tree_mark: the "NAME=value"
  // entry its environment carries for its descendants to inherit (empty: none).
  template <class Spawn>
  pid_t spawn_listed(Spawn spawn, const std::string& tree_mark) {
    std::lock_guard lock(mutex_);
    pid_t pid = spawn();
    if (pid > 0) list(pid, tree_mark);
    return pid;
  }

  // Reaps a listed child that has ended and takes it off the list in one step, so that a
  // new child given the same id is never taken off instead. Answers waitpid()'s result.
  pid_t reap_listed(pid_t pid, int* status);

  struct Listed {
    std::string tree_mark;
    UniqueFd pidfd;  // a copy; names exactly this child even once its id is free again
  };
  // Nothing when pid is not a child listed here.
  std::optional<Listed> look_up(pid_t pid);

  // Reaps pid when it is a child of this process that has ended and is not listed here.
  // The caller knows that nobody else waits for it. True when it was reaped.
  bool reap_unlisted(pid_t pid);

 private:
  struct Child {
    std::string tree_mark;
    UniqueFd pidfd;
  };
  void list(pid_t pid, const std::string& tree_mark);

  std::mutex mutex_;
  std::unordered_map<pid_t, Child> children_;
};

}  // namespace pelk
