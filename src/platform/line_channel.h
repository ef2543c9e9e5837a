#pragma once
// Lines from a child's two output pipes to the one thread that handles them: many
// producers, one consumer, bounded. Producers hand over whole batches so that a chatty
// child costs one lock per read, not per line.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pelk {

// Lines kept as one text and the end of each: filling and emptying a batch allocates
// nothing once its buffers have grown, and the buffers go back and forth between threads.
class LineBatch {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator() = default;
    Iterator(const LineBatch* batch, std::size_t index) : batch_(batch), index_(index) {}
    std::string_view operator*() const { return (*batch_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++index_;
      return old;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const LineBatch* batch_ = nullptr;
    std::size_t index_ = 0;
  };

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_.data() + start, ends_[i] - start);
  }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, ends_.size()}; }

  // Text appended here after the last line's end becomes the next line at end_line().
  std::string& text() { return text_; }
  void end_line() { ends_.push_back(text_.size()); }
  void push_back(std::string_view line) {
    text_.append(line);
    end_line();
  }

  // Adds every line of other after these.
  void append(const LineBatch& other) {
    std::size_t base = text_.size();
    text_.append(other.text_);
    for (std::size_t end : other.ends_) ends_.push_back(base + end);
  }

  // Keeps the buffers for the next use.
  void clear() {
    text_.clear();
    ends_.clear();
  }
  void swap(LineBatch& other) noexcept {
    text_.swap(other.text_);
    ends_.swap(other.ends_);
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

class LineChannel {
 public:
  explicit LineChannel(int producers) : producers_(producers) {}

  // A producer waits while this many lines are queued; one batch may take the queue past it.
  static constexpr std::size_t kMaxQueuedLines = 16384;

  // Moves the lines in (and empties the batch). False once the consumer has gone.
  bool send(LineBatch& batch) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return receiver_gone_ || queue_.size() < kMaxQueuedLines; });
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
