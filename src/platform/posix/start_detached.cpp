#include "platform/start_detached.h"

#include <thread>

namespace pelk {

Status start_detached(const ProcessOptions& options, std::function<void(int)> on_exit) {
  auto spawned = spawn_process(options);
  if (!spawned) return std::move(spawned).take_error();
  auto process = std::make_shared<Process>(std::move(spawned).value());
  try {
    std::thread([process, on_exit = std::move(on_exit)] {
      auto code = process->wait();
      if (on_exit) on_exit(code ? code.value() : -1);
    }).detach();
  } catch (...) {
    // No thread for the reaper: the process handle waits when it goes away instead.
  }
  return {};
}

}  // namespace pelk
