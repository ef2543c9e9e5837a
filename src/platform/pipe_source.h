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
// a reader waiting for data wakes up.
class ReadStop {
 public:
  ReadStop() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  void trigger() {
    stopped_.store(true);
    std::uint64_t one = 1;
    if (wake_) (void)!::write(wake_.get(), &one, sizeof one);
  }
  bool triggered() const { return stopped_.load(std::memory_order_relaxed); }
  // -1 when no wake-up could be made: a waiting reader then only sees the stop after its
  // next data.
  int wake_fd() const { return wake_.get(); }

 private:
  std::atomic<bool> stopped_{false};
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
  // data, on a read error and once stopped.
  std::size_t read(char* buffer, std::size_t size) {
    for (;;) {
      if (stop_ && stop_->triggered()) return 0;
      ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN || !pollable_) return 0;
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
