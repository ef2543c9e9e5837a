#pragma once
// This process as the subreaper of everything it starts: a process orphaned anywhere below
// it (a daemon that left its parent, a grandchild whose parent ended) comes back to it rather
// than to init, so that stopping a build step still finds it, and it is reaped here when it
// ends.
#include <chrono>

namespace pelk {

struct OrphanReaping {
  // How often the children are looked at.
  std::chrono::milliseconds period{1000};
  // How long an ended child that nobody here spawned stays unreaped first. Such a child may
  // be one that GLib started and reaps itself (within milliseconds of its end): its exit
  // status is never taken from it.
  std::chrono::milliseconds grace{2000};
};

// Answers false when the system refuses (then orphans go to init as before). Later calls
// only change the timing.
bool become_child_subreaper(OrphanReaping timing = {});

}  // namespace pelk
