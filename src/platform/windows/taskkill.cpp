#include "platform/windows/taskkill.h"

#include "platform/process.h"

namespace pelk::windows {

std::vector<std::string> taskkill_command(std::uint32_t pid) {
  return {"taskkill", "/PID", std::to_string(pid), "/T", "/F"};
}

void run_taskkill(std::uint32_t pid) {
  ProcessOptions options;
  options.argv = taskkill_command(pid);
  options.stdin_mode = StdinMode::Inherit;
  options.stdout_mode = OutputMode::Null;
  options.stderr_mode = OutputMode::Null;
  if (auto p = spawn_process(options)) (void)p->wait();
}

}  // namespace pelk::windows
