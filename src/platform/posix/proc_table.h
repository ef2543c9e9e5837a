#pragma once
// What /proc tells about processes: parent, group, state and start time (which, with the
// process id, names one process even after the id is given to another), and whether an
// environment holds an entry.
#include <sys/types.h>

#include <optional>
#include <string_view>
#include <vector>

namespace pelk {

struct ProcStat {
  pid_t pid = 0;
  pid_t ppid = 0;
  pid_t pgrp = 0;
  char state = '?';  // 'Z': ended, waiting to be reaped
  unsigned long long start_time = 0;
};

std::optional<ProcStat> read_proc_stat(pid_t pid);

// Every process this one can see. A scan of /proc that breaks off is made again a few
// times; whole is false when none was read to its end, and processes then holds what the
// last scan met.
struct ProcTable {
  std::vector<ProcStat> processes;
  bool whole = true;
};
ProcTable read_all_proc_stats();

// The ids of this process's children; where /proc could not be read to its end, those it
// met: the reaper of orphans, its user, looks again later.
std::vector<pid_t> children_of_this_process();

enum class EnvironmentHolds { Yes, No, Unknown };

// Whether the environment of pid holds the entry "NAME=value" exactly. No when it cannot be
// read (another user's process, or one that has ended). Unknown when it reads empty: a
// process in the middle of replacing its program shows no environment for that moment, and
// neither does a kernel thread, an ended process or one started with an empty environment.
EnvironmentHolds environment_holds(pid_t pid, std::string_view entry);

}  // namespace pelk
