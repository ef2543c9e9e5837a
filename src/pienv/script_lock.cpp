#include "pienv/script_lock.h"

#include "platform/bounded_runs.h"

namespace pelk {

bool ScriptLock::lock(std::optional<std::chrono::milliseconds> limit) {
  if (!limit) {
    {
      std::unique_lock hold(mutex_);
      changed_.wait(hold, [this] { return !held_; });
      held_ = true;
      holder_bounded_ = false;
    }
    // Those waiting with a limit give up now.
    changed_.notify_all();
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + *limit;
  // Made before the mutex is taken and ended after it is let go: the quit calls the wake with
  // the runs' own lock held.
  BoundedRun waiting([this] {
    { std::lock_guard hold(mutex_); }
    changed_.notify_all();
  });
  std::unique_lock hold(mutex_);
  changed_.wait_until(hold, deadline, [&] { return !held_ || !holder_bounded_ || waiting.stopped(); });
  if (held_ || waiting.stopped()) return false;
  held_ = true;
  holder_bounded_ = true;
  return true;
}

void ScriptLock::unlock() {
  {
    std::lock_guard hold(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

}  // namespace pelk
