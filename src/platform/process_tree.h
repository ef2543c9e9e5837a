#pragma once
// Stopping a child with everything it started. On this build: SIGKILL to the child, its
// process group, its descendants and every process carrying its descendant mark (which also
// finds those that left the group and lost their parent); the Windows behaviour is
// windows/taskkill.h.
#include <sys/types.h>

#include <cstdint>

namespace pelk {

// Kills pid, a child spawned here and not reaped yet (any other id is ignored), and its tree,
// then reaps the killed processes that came back to this process, waiting at most about a
// second. Processes of other children, and anything else, are left alone.
void kill_process_tree(pid_t pid);

// The build step's child (every step child leads a group of its own and marks its
// descendants).
void stop_step_process_tree(std::uint32_t pid);

}  // namespace pelk
