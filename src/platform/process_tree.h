#pragma once
// Stopping a build step: on this build, SIGKILL to the step's process tree (every step
// child starts as a process-group leader); the Windows behaviour is windows/taskkill.h.
#include <cstdint>

namespace pelk {

void stop_step_process_tree(std::uint32_t pid);

}  // namespace pelk
