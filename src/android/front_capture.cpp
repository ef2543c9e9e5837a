#include "android/front_capture.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "platform/pipe_source.h"
#include "platform/process_tree.h"

namespace pelk::android {

namespace {

constexpr std::size_t kReadBytes = 64 * 1024;

// Reads fd to its end, keeping its first bound bytes in kept; answers whether more came.
bool keep_front(UniqueFd fd, std::size_t bound, std::string& kept) {
  PipeSource pipe(std::move(fd), nullptr);
  std::string buffer(kReadBytes, '\0');
  bool cut = false;
  for (std::size_t n; (n = pipe.read(buffer.data(), buffer.size())) > 0;) {
    std::size_t room = bound - std::min(bound, kept.size());
    kept.append(buffer, 0, std::min(n, room));
    cut = cut || n > room;
  }
  return cut;
}

}  // namespace

Result<FrontOfOutput> run_keeping_front(const ProcessOptions& options, std::size_t bound,
                                        const std::function<void(pid_t)>& on_started) {
  auto spawned = spawn_process(options);
  if (!spawned) return std::move(spawned).take_error();
  Process& child = spawned.value();
  if (on_started) on_started(child.pid());
  FrontOfOutput front;
  bool err_cut = false;
  std::thread err_reader;
  try {
    err_reader = std::thread(
        [&, fd = child.take_stderr()]() mutable { err_cut = keep_front(std::move(fd), bound, front.err); });
  } catch (const std::exception& e) {
    // Nobody would read standard error: the child could stall on it for ever.
    kill_process_tree(child.pid());
    (void)child.wait();
    return fail(e.what());
  }
  bool out_cut = keep_front(child.take_stdout(), bound, front.out);
  err_reader.join();
  front.cut = out_cut || err_cut;
  auto code = child.wait();
  if (!code) return std::move(code).take_error();
  front.exit_code = code.value();
  return front;
}

}  // namespace pelk::android
