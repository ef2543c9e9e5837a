#pragma once
// Lines from any thread to one descriptor, in the order they were handed in. A thread of its
// own writes them: while it writes, later lines gather, so a flood of events costs one
// write() per batch instead of one per line, and the build thread never waits for the disk
// or a slow reader unless a whole batch is still pending.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace pelk::harness {

class LineWriter {
 public:
  // Senders wait while this much is waiting to be written.
  static constexpr std::size_t kMaxPendingBytes = 4 * 1024 * 1024;
  // While lines keep coming, a write waits for this much, or for kLinger at most: waking
  // the writing thread for every few lines would cost the senders more than the writes.
  static constexpr std::size_t kBatchBytes = 128 * 1024;
  static constexpr std::chrono::milliseconds kLinger{1};

  // fd stays the caller's; it must outlive the writer.
  explicit LineWriter(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~LineWriter() { finish(); }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Appends the pieces as one line and an LF. Callable from any thread.
  void write_line(std::initializer_list<std::string_view> pieces) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return pending_.size() < kMaxPendingBytes || stopped_; });
    if (stopped_) return;
    for (std::string_view piece : pieces) pending_.append(piece);
    pending_ += '\n';
    if (waiting_for_ == Waiting::AnyLine || (waiting_for_ == Waiting::Batch && pending_.size() >= kBatchBytes)) {
      waiting_for_ = Waiting::Nothing;
      ready_.notify_one();
    }
  }

  // Writes what is pending and ends the writing thread; later lines are dropped.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      if (finishing_) return;
      finishing_ = true;
      ready_.notify_one();
    }
    thread_.join();
  }

 private:
  enum class Waiting { Nothing, AnyLine, Batch };

  void run() {
    std::string batch;
    std::unique_lock lock(mutex_);
    while (true) {
      if (pending_.empty()) {
        // Idle: the next line goes out at once.
        waiting_for_ = Waiting::AnyLine;
        ready_.wait(lock, [this] { return !pending_.empty() || finishing_; });
      } else if (pending_.size() < kBatchBytes) {
        // Lines came in while the last batch was written: more are likely on their way.
        waiting_for_ = Waiting::Batch;
        ready_.wait_for(lock, kLinger, [this] { return pending_.size() >= kBatchBytes || finishing_; });
      }
      waiting_for_ = Waiting::Nothing;
      if (pending_.empty()) {
        stopped_ = true;
        room_.notify_all();
        return;
      }
      batch.swap(pending_);
      room_.notify_all();
      lock.unlock();
      write_all(batch);
      batch.clear();
      lock.lock();
    }
  }

  // A reader that has gone (EPIPE) or a failing descriptor loses the output, as a stream's
  // would; the program goes on.
  void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd ready{fd_, POLLOUT, 0};
        ::poll(&ready, 1, -1);
      } else {
        return;
      }
    }
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::string pending_;
  Waiting waiting_for_ = Waiting::Nothing;
  bool finishing_ = false;
  bool stopped_ = false;
  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace pelk::harness
