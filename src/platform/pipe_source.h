#pragma once
// The read end of a child's output pipe, read by one thread until the pipe ends or a stop
// releases it. A process that escaped a cancel may hold the pipe open for ever, and a thread
// blocked in read() would hear of nothing else.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "util/unique_fd.h"

namespace pelk {

// Shared by the readers of one child: once triggered, each stops before its next read and
// a reader waiting for data wakes up. After take_rest, each first reads what its pipe holds
// at that time and stops where it would have to wait.
class ReadStop {
 public:
  ReadStop() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  void trigger() { stop(kStopped); }
  void take_rest() {
    int running = kRunning;
    if (state_.compare_exchange_strong(running, kTakingRest)) wake();
  }
  bool triggered() const { return state_.load(std::memory_order_relaxed) != kRunning; }
  bool takes_rest() const { return state_.load(std::memory_order_relaxed) == kTakingRest; }
  // -1 when no wake-up could be made: a waiting reader then only sees the stop after its
  // next data.
  int wake_fd() const { return wake_.get(); }

 private:
  static constexpr int kRunning = 0, kTakingRest = 1, kStopped = 2;
  void stop(int state) {
    state_.store(state);
    wake();
  }
  void wake() {
    std::uint64_t one = 1;
    if (wake_) (void)!::write(wake_.get(), &one, sizeof one);
  }
  std::atomic<int> state_{kRunning};
  UniqueFd wake_;
};

class PipeSource {
 public:
  // stop may be null: the pipe is then read to its end.
  // A child that prints fast runs ahead by this much instead of waiting for every read
  // (a pipe holds 64 KiB unless asked for more). Where the system refuses, the pipe stays as
  // it is.
  static constexpr int kPipeBytes = 1024 * 1024;

  PipeSource(UniqueFd fd, const ReadStop* stop) : fd_(std::move(fd)), stop_(stop) {
#ifdef F_SETPIPE_SZ
    (void)::fcntl(fd_.get(), F_SETPIPE_SZ, kPipeBytes);
#endif
    // Without blocking reads, a waiting reader sleeps in poll() on the pipe and the stop.
    if (stop_ && stop_->wake_fd() >= 0) {
      int flags = ::fcntl(fd_.get(), F_GETFL);
      if (flags >= 0 && ::fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK) == 0) pollable_ = true;
    }
  }

  // Reads what the pipe holds, waiting for data when it holds none. 0 at the end of the
  // data, on a read error, once stopped, and once taking the rest finds the pipe empty.
  std::size_t read(char* buffer, std::size_t size) {
    for (;;) {
      if (stop_ && stop_->triggered() && !stop_->takes_rest()) return 0;
      ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN || !pollable_) return 0;
      if (stop_->triggered()) return 0;
      pollfd waiting[2] = {{fd_.get(), POLLIN, 0}, {stop_->wake_fd(), POLLIN, 0}};
      if (::poll(waiting, 2, -1) < 0 && errno != EINTR) return 0;
    }
  }

 private:
  UniqueFd fd_;
  const ReadStop* stop_;
  bool pollable_ = false;
};

}  // namespace pelk
