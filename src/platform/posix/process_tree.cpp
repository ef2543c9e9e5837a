#include "platform/process_tree.h"

#include "platform/process.h"

namespace pelk {

void stop_step_process_tree(std::uint32_t pid) { kill_process_tree(static_cast<pid_t>(pid)); }

}  // namespace pelk
