#include "util/background_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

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

std::unique_lock<std::mutex> BackgroundWriter::wait_for_room() {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return pending_bytes() < kMaxPendingBytes || stopped_; });
  return lock;
}

void BackgroundWriter::appended() {
  if (!threaded_) {
    for (const std::string& text : taken_) write_all(fd_, text);
    write_all(fd_, pending_);
    taken_.clear();
    taken_bytes_ = 0;
    pending_.clear();
    return;
  }
  if (waiting_for_ == Waiting::AnyBytes || (waiting_for_ == Waiting::Batch && pending_bytes() >= kBatchBytes)) {
    waiting_for_ = Waiting::Nothing;
    ready_.notify_one();
  }
}

void BackgroundWriter::write(std::initializer_list<std::string_view> head, std::string&& body,
                             std::initializer_list<std::string_view> tail, bool line_feed) {
  std::unique_lock lock = wait_for_room();
  if (stopped_) return;
  for (std::string_view piece : head) pending_.append(piece);
  if (body.size() >= kTakeOverBytes) {
    if (!pending_.empty()) {
      taken_bytes_ += pending_.size();
      taken_.push_back(std::exchange(pending_, std::string()));
    }
    taken_bytes_ += body.size();
    taken_.push_back(std::move(body));
  } else {
    pending_.append(body);
  }
  for (std::string_view piece : tail) pending_.append(piece);
  if (line_feed) pending_ += '\n';
  appended();
}

void BackgroundWriter::flush() {
  std::lock_guard lock(mutex_);
  if (!threaded_ || pending_bytes() == 0) return;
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
  std::vector<std::string> taken;
  std::string batch;
  std::unique_lock lock(mutex_);
  while (true) {
    if (pending_bytes() == 0) {
      // Idle: the next line goes out at once.
      waiting_for_ = Waiting::AnyBytes;
      ready_.wait(lock, [this] { return pending_bytes() > 0 || finishing_; });
    } else if (pending_bytes() < kBatchBytes && !flushing_) {
      // Bytes came in while the last batch was written: more are likely on their way.
      waiting_for_ = Waiting::Batch;
      ready_.wait_for(lock, kLinger, [this] { return pending_bytes() >= kBatchBytes || flushing_ || finishing_; });
    }
    waiting_for_ = Waiting::Nothing;
    flushing_ = false;
    if (pending_bytes() == 0) {
      stopped_ = true;
      room_.notify_all();
      return;
    }
    taken.swap(taken_);
    taken_bytes_ = 0;
    batch.swap(pending_);
    room_.notify_all();
    lock.unlock();
    for (const std::string& text : taken) write_all(fd_, text);
    write_all(fd_, batch);
    taken.clear();  // long texts are let go at once
    batch.clear();
    lock.lock();
  }
}

}  // namespace pelk
