#include "util/background_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pelk {

namespace {

// A reader that has gone (EPIPE) or a failing descriptor loses the bytes, as a stream's
// would; the program goes on.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      return;
    }
  }
}

}  // namespace

BackgroundWriter::BackgroundWriter(int fd) : fd_(fd) {
  try {
    thread_ = std::thread([this] { run(); });
    threaded_ = true;
  } catch (const std::system_error&) {
    // No thread to spare: every line is written as it comes.
  }
}

void BackgroundWriter::write(std::initializer_list<std::string_view> pieces, bool line_feed) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return pending_.size() < kMaxPendingBytes || stopped_; });
  if (stopped_) return;
  for (std::string_view piece : pieces) pending_.append(piece);
  if (line_feed) pending_ += '\n';
  if (!threaded_) {
    write_all(fd_, pending_);
    pending_.clear();
    return;
  }
  if (waiting_for_ == Waiting::AnyBytes || (waiting_for_ == Waiting::Batch && pending_.size() >= kBatchBytes)) {
    waiting_for_ = Waiting::Nothing;
    ready_.notify_one();
  }
}

void BackgroundWriter::flush() {
  std::lock_guard lock(mutex_);
  if (!threaded_ || pending_.empty()) return;
  flushing_ = true;
  if (waiting_for_ != Waiting::Nothing) {
    waiting_for_ = Waiting::Nothing;
    ready_.notify_one();
  }
}

void BackgroundWriter::finish() {
  {
    std::lock_guard lock(mutex_);
    if (finishing_) return;
    finishing_ = true;
    if (!threaded_) {
      stopped_ = true;
      return;
    }
    ready_.notify_one();
  }
  thread_.join();
}

void BackgroundWriter::run() {
  std::string batch;
  std::unique_lock lock(mutex_);
  while (true) {
    if (pending_.empty()) {
      // Idle: the next line goes out at once.
      waiting_for_ = Waiting::AnyBytes;
      ready_.wait(lock, [this] { return !pending_.empty() || finishing_; });
    } else if (pending_.size() < kBatchBytes && !flushing_) {
      // Bytes came in while the last batch was written: more are likely on their way.
      waiting_for_ = Waiting::Batch;
      ready_.wait_for(lock, kLinger, [this] { return pending_.size() >= kBatchBytes || flushing_ || finishing_; });
    }
    waiting_for_ = Waiting::Nothing;
    flushing_ = false;
    if (pending_.empty()) {
      stopped_ = true;
      room_.notify_all();
      return;
    }
    batch.swap(pending_);
    room_.notify_all();
    lock.unlock();
    write_all(fd_, batch);
    batch.clear();
    lock.lock();
  }
}

}  // namespace pelk
