#pragma once
// The turn at one script file in a distribution: one run at a time. A run with a time limit
// waits only for a holder that has one too. A holder without one (clearing the cache, an apt
// run) may hold the file far past any limit, so such a run hears at once that the file is
// busy, also when such a holder takes the file while it waits. At the program's quit a run
// with a limit stops waiting.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace pelk {

class ScriptLock {
 public:
  // Without a limit, waits as long as the file is held. With one, true once the file is the
  // caller's; false when it stayed held for all of the limit, is held by a run without one,
  // or the program quits.
  bool lock(std::optional<std::chrono::milliseconds> limit);
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool holder_bounded_ = false;
};

}  // namespace pelk
