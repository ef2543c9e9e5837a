#include "shell/loop_latency_probe.h"

#include <glib.h>

namespace pelk {

namespace {
constexpr int kTickMs = 10;
}

void LoopLatencyProbe::start() {
  last_tick_us_ = g_get_monotonic_time();
  // Above the default priority so that queued work cannot hide the lateness behind itself.
  g_timeout_add_full(G_PRIORITY_HIGH, kTickMs, &LoopLatencyProbe::tick, this, nullptr);
}

void LoopLatencyProbe::reset() { worst_us_ = 0; }

double LoopLatencyProbe::worst_ms() const { return static_cast<double>(worst_us_.load()) / 1000.0; }

int LoopLatencyProbe::tick(void* self) {
  auto* probe = static_cast<LoopLatencyProbe*>(self);
  std::int64_t now = g_get_monotonic_time();
  std::int64_t late = now - probe->last_tick_us_ - kTickMs * 1000;
  probe->last_tick_us_ = now;
  if (late > probe->worst_us_) probe->worst_us_ = late;
  return G_SOURCE_CONTINUE;
}

}  // namespace pelk
