#pragma once
// The program's runs and waits that have a time limit: looks that only tell something. When
// the program quits they all end at once, as if their limits had passed (stopping what they
// started), and new ones end before they begin, so that none outlives the program or holds up
// its end. Runs without a limit (installers, apt, clearing the pi-gen cache, a build's steps)
// are left to run their course.
#include <chrono>
#include <functional>

namespace pelk {

// What a quit stops. The harness still lets a running build end, so its quit stops only the
// looks; the window cancels the build, so its quit stops the build's bounded commands too.
enum class QuitStops { Looks, LooksAndBuilds };

// One bounded run or wait, for as long as it lasts. A build's when a BuildThread of the
// same thread lives.
class BoundedRun {
 public:
  // wake, when given, is called from the quitting thread once the quit has begun, for a wait
  // that cannot watch quit_fd(); it must neither start nor end a BoundedRun.
  explicit BoundedRun(std::function<void()> wake = {});
  ~BoundedRun();
  BoundedRun(const BoundedRun&) = delete;
  BoundedRun& operator=(const BoundedRun&) = delete;

  // The quit has come (also before this run began): stop as at the limit.
  bool stopped() const;
  // Readable once the quit has come; -1 when the system gave none (the run then hears of the
  // quit only at its own limit or where it looks at stopped()).
  int quit_fd() const;

 private:
  friend void stop_bounded_runs(QuitStops which, std::chrono::milliseconds patience);
  bool build_;
  std::function<void()> wake_;
};

// Marks the bounded runs that the calling thread starts while it lives as a build's.
class BuildThread {
 public:
  BuildThread();
  ~BuildThread();
  BuildThread(const BuildThread&) = delete;
  BuildThread& operator=(const BuildThread&) = delete;

 private:
  bool was_;
};

// Ends the bounded runs and waits that which names, and every one started later, then waits
// until those running have ended (each stops what it started first), at most patience.
void stop_bounded_runs(QuitStops which, std::chrono::milliseconds patience = std::chrono::seconds(5));

}  // namespace pelk
