#include "core/task_runner.h"

#include <pthread.h>

#include <memory>

#include "util/os_error.h"

namespace pelk {

namespace {

struct Job {
  std::function<void()> work;
  TaskRunner* runner;
};

}  // namespace

Status TaskRunner::spawn(std::function<void()> job, std::size_t stack_bytes) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  auto* payload = new Job{std::move(job), this};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stack_bytes) pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* raw) -> void* {
        std::unique_ptr<Job> job(static_cast<Job*>(raw));
        try {
          job->work();
        } catch (...) {
          // Jobs answer their own failures; nothing may take the program down from here.
        }
        job->runner->finished();
        return nullptr;
      },
      payload);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete payload;
    finished();
    return fail(os_error_text(rc));
  }
  return {};
}

void TaskRunner::finished() {
  std::lock_guard lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

void TaskRunner::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

std::size_t TaskRunner::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace pelk
