#include "platform/bounded_runs.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

namespace pelk {

namespace {

thread_local bool t_build_thread = false;

// Looks and a build's commands each have their own state: the harness's quit leaves a
// build's alone.
struct Kind {
  std::atomic<bool> stopped{false};
  int quit_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // stays readable once written
  std::size_t running = 0;
};

struct Registry {
  std::mutex mutex;
  std::condition_variable ended;
  Kind looks, builds;
  std::list<BoundedRun*> wakers;

  Kind& of(bool build) { return build ? builds : looks; }
};

Registry& registry() {
  // Never destroyed: detached threads may still run looks while the program exits.
  static auto* runs = new Registry;
  return *runs;
}

}  // namespace

BoundedRun::BoundedRun(std::function<void()> wake) : build_(t_build_thread), wake_(std::move(wake)) {
  Registry& runs = registry();
  std::lock_guard lock(runs.mutex);
  ++runs.of(build_).running;
  if (wake_) runs.wakers.push_back(this);
}

BoundedRun::~BoundedRun() {
  Registry& runs = registry();
  {
    std::lock_guard lock(runs.mutex);
    --runs.of(build_).running;
    if (wake_) runs.wakers.remove(this);
  }
  runs.ended.notify_all();
}

bool BoundedRun::stopped() const { return registry().of(build_).stopped.load(); }

int BoundedRun::quit_fd() const { return registry().of(build_).quit_fd; }

BuildThread::BuildThread() : was_(t_build_thread) { t_build_thread = true; }

BuildThread::~BuildThread() { t_build_thread = was_; }

void stop_bounded_runs(QuitStops which, std::chrono::milliseconds patience) {
  Registry& runs = registry();
  const bool builds_too = which == QuitStops::LooksAndBuilds;
  std::unique_lock lock(runs.mutex);
  for (Kind* kind : {&runs.looks, builds_too ? &runs.builds : nullptr}) {
    if (!kind) continue;
    kind->stopped = true;
    std::uint64_t one = 1;
    if (kind->quit_fd >= 0) (void)!::write(kind->quit_fd, &one, sizeof one);
  }
  for (BoundedRun* run : runs.wakers)
    if (!run->build_ || builds_too) run->wake_();
  runs.ended.wait_for(lock, patience,
                      [&] { return runs.looks.running == 0 && (!builds_too || runs.builds.running == 0); });
}

}  // namespace pelk
