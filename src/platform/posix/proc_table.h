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

// Every process this one can see.
std::vector<ProcStat> read_all_proc_stats();

// The ids of this process's children.
std::vector<pid_t> children_of_this_process();

// Whether the environment of pid holds the entry "NAME=value" exactly. False when it cannot
// be read (another user's process, or one that has ended).
bool environment_holds(pid_t pid, std::string_view entry);

}  // namespace pelk
