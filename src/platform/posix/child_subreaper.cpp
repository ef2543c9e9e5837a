#include "platform/child_subreaper.h"

#include <sys/prctl.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/posix/proc_table.h"
#include "platform/spawned_children.h"

namespace pelk {

namespace {

std::atomic<long long> period_ms{1000};
std::atomic<long long> grace_ms{2000};

// Reaps the ended children that nobody here waits for: not spawned through spawn_process
// (those are waited for by their owner) and ended long enough ago that nobody else will.
// Processes the kill of a step tree found are reaped there at once.
void reap_orphans_forever() {
  using Clock = std::chrono::steady_clock;
  // An ended child, named by its id and start time, and when it was first seen ended.
  std::map<std::pair<pid_t, unsigned long long>, Clock::time_point> ended;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(period_ms.load()));
    auto now = Clock::now();
    std::map<std::pair<pid_t, unsigned long long>, Clock::time_point> still_ended;
    for (pid_t child : children_of_this_process()) {
      auto stat = read_proc_stat(child);
      if (!stat || stat->state != 'Z') continue;
      std::pair key{child, stat->start_time};
      auto it = ended.find(key);
      auto since = it == ended.end() ? now : it->second;
      if (now - since >= std::chrono::milliseconds(grace_ms.load()) &&
          SpawnedChildren::instance().reap_unlisted(child))
        continue;
      still_ended.emplace(key, since);
    }
    ended = std::move(still_ended);
  }
}

}  // namespace

bool become_child_subreaper(OrphanReaping timing) {
  period_ms = timing.period.count();
  grace_ms = timing.grace.count();
  static std::once_flag started;
  static bool subreaper = false;
  std::call_once(started, [] {
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return;
    try {
      std::thread(reap_orphans_forever).detach();
      subreaper = true;
    } catch (const std::exception&) {
      // Nobody would reap the orphans: leave them to init.
      ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
  });
  return subreaper;
}

}  // namespace pelk
