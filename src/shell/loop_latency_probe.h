#pragma once
// Measures how long the main loop is kept from its work: a 10 ms timer notes how late each
// tick comes. Only for benchmarks and test runs.
#include <atomic>
#include <cstdint>

namespace pelk {

class LoopLatencyProbe {
 public:
  void start();  // on the main thread
  void reset();
  double worst_ms() const;

 private:
  static int tick(void* self);
  std::int64_t last_tick_us_ = 0;
  std::atomic<std::int64_t> worst_us_{0};
};

}  // namespace pelk
