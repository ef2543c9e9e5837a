#include "shell/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "util/os_error.h"

namespace pelk {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr int kStartupFailureExit = 101;

struct ContextJob {
  std::optional<Result<AppContext>> result;
};

void* run_context_job(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->result.emplace(build_app_context());
  } catch (...) {
    job->result.emplace(fail("an unexpected error"));
  }
  return nullptr;
}

[[noreturn]] void stop_startup(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(kStartupFailureExit);
}

}  // namespace

AppContext create_context_on_thread() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, run_context_job, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) stop_startup("unable to create thread with 8MiB stack: " + os_error_text(error));
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result)
    stop_startup("the generated application context failed during its creation: " +
                 (job.result ? job.result->error() : std::string("no result")));
  return std::move(*job.result).value();
}

}  // namespace pelk
