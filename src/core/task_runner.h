#pragma once
// Background work of the program: command tasks and build threads. A thread per job, so one
// hung job never starves another; the runner can wait until every job has ended.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "util/result.h"

namespace pelk {

class TaskRunner {
 public:
  // Starts job on a new detached thread with the given stack size (0: the default).
  // Fails with the system's error text when no thread can be started.
  Status spawn(std::function<void()> job, std::size_t stack_bytes = 0);
  // Blocks until no job started here is running.
  void wait_idle();
  std::size_t running() const;

 private:
  void finished();
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace pelk
