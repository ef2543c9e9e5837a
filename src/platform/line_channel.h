#pragma once
// Lines from a child's two output pipes to the one thread that handles them: many
// producers, one consumer, bounded. Producers hand over whole batches so that a chatty
// child costs one lock per read, not per line.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "util/line_batch.h"

namespace pelk {

class LineChannel {
 public:
  explicit LineChannel(int producers) : producers_(producers) {}

  // A producer waits while this many lines, or lines of this many bytes, are queued; one
  // batch may take the queue past it.
  static constexpr std::size_t kMaxQueuedLines = 16384;
  static constexpr std::size_t kMaxQueuedBytes = 512 * 1024;

  // Moves the lines in (and empties the batch). False once the consumer has gone.
  bool send(LineBatch& batch) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] {
      return receiver_gone_ || (queue_.size() < kMaxQueuedLines && queue_.text_size() < kMaxQueuedBytes);
    });
    if (receiver_gone_) return false;
    if (queue_.empty()) {
      queue_.swap(batch);
    } else {
      queue_.append(batch);
    }
    batch.clear();
    if (waiting_) ready_.notify_one();
    return true;
  }

  void producer_done() {
    std::lock_guard lock(mutex_);
    --producers_;
    if (waiting_) ready_.notify_one();
  }

  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    queue_.clear();
    room_.notify_all();
  }

  enum class Received { Lines, Timeout, Closed };

  // Takes every waiting line into out (emptied first). Without lines, waits until some
  // arrive, every producer has ended, or the timeout passes (none: no timeout).
  Received receive(LineBatch& out, std::chrono::milliseconds timeout = {}) {
    out.clear();
    std::unique_lock lock(mutex_);
    auto has_news = [this] { return !queue_.empty() || producers_ <= 0; };
    if (!has_news()) {
      waiting_ = true;
      if (timeout.count() > 0) {
        ready_.wait_for(lock, timeout, has_news);
      } else {
        ready_.wait(lock, has_news);
      }
      waiting_ = false;
    }
    if (!queue_.empty()) {
      out.swap(queue_);
      room_.notify_all();
      return Received::Lines;
    }
    return producers_ <= 0 ? Received::Closed : Received::Timeout;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  LineBatch queue_;
  int producers_;
  bool waiting_ = false;
  bool receiver_gone_ = false;
};

}  // namespace pelk
