#pragma once
// Holds every opening of one folder by another process until the test lets it through: a
// program that opens the folder waits there, so the test sees what it has done by then.
// Opens by the test's own process pass at once. Needs root (fanotify permission events);
// holding() is false where the system refuses.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "util/unique_fd.h"

namespace pelk::testing {

class OpenGate {
 public:
  explicit OpenGate(const std::filesystem::path& folder)
      : fan_(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC)),
        stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fan_ || !stop_ ||
        ::fanotify_mark(fan_.get(), FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD, folder.c_str()) != 0) {
      fan_.reset();
      return;
    }
    answerer_ = std::thread([this] { answer(); });
  }
  ~OpenGate() {
    release();
    if (answerer_.joinable()) {
      std::uint64_t one = 1;
      (void)::write(stop_.get(), &one, sizeof one);
      answerer_.join();
    }
  }
  OpenGate(const OpenGate&) = delete;
  OpenGate& operator=(const OpenGate&) = delete;

  bool holding() const { return fan_.valid(); }

  // Waits until another process waits at the gate; false when none came within limit.
  bool wait_for_caller(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return !held_.empty(); });
  }

  // Lets every caller through, now and from now on.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    for (int fd : held_) allow(fd);
    held_.clear();
  }

 private:
  void answer() {
    pollfd fds[2] = {{fan_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    while (true) {
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      alignas(fanotify_event_metadata) char buffer[4096];
      ssize_t n = ::read(fan_.get(), buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard lock(mutex_);
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (; FAN_EVENT_OK(event, n); event = FAN_EVENT_NEXT(event, n)) {
        if (event->fd < 0) continue;
        if (released_ || event->pid == ::getpid())
          allow(event->fd);
        else
          held_.push_back(event->fd);
      }
      changed_.notify_all();
    }
  }

  void allow(int event_fd) {
    fanotify_response response{event_fd, FAN_ALLOW};
    (void)::write(fan_.get(), &response, sizeof response);
    ::close(event_fd);
  }

  UniqueFd fan_;
  UniqueFd stop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> held_;  // the events' descriptors, each a caller waiting
  bool released_ = false;
  std::thread answerer_;
};

}  // namespace pelk::testing
