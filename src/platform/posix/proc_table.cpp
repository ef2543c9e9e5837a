#include "platform/posix/proc_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>

#include "util/folder_entries.h"
#include "util/unique_fd.h"

namespace pelk {

namespace {

// /proc files report no size: read until the end.
std::optional<std::string> read_proc_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<pid_t> pid_from_name(const char* name) {
  char* end;
  long pid = std::strtol(name, &end, 10);
  if (*end != '\0' || end == name || pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

// Answers false when the folder could not be opened or read to its end: what was met was
// passed on, but more may be there.
template <class OnEntry>
bool for_each_numbered_entry(const char* folder, OnEntry on_entry) {
  UniqueFd dir(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;
  return for_each_entry(dir.get(), [&](const char* name, unsigned char) {
           if (auto pid = pid_from_name(name)) on_entry(*pid);
           return true;
         }) == 0;
}

// How often a scan of /proc that breaks off is made again before its part is answered.
constexpr int kProcScans = 3;

}  // namespace

std::optional<ProcStat> read_proc_stat(pid_t pid) {
  auto line = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  if (!line) return std::nullopt;
  // The command name may hold spaces and parentheses: the fields start after the last ')'.
  auto close = line->rfind(')');
  if (close == std::string::npos || close + 2 > line->size()) return std::nullopt;
  std::istringstream fields(line->substr(close + 2));
  ProcStat stat;
  stat.pid = pid;
  long ppid, pgrp, skipped;
  if (!(fields >> stat.state >> ppid >> pgrp)) return std::nullopt;
  // session, tty, tpgid, flags, four fault counts, four times, priority, nice, threads and
  // the interval timer stand between the group and the start time.
  for (int i = 0; i < 16; ++i)
    if (!(fields >> skipped)) return std::nullopt;
  if (!(fields >> stat.start_time)) return std::nullopt;
  stat.ppid = static_cast<pid_t>(ppid);
  stat.pgrp = static_cast<pid_t>(pgrp);
  return stat;
}

ProcTable read_all_proc_stats() {
  ProcTable table;
  for (int scan = 0; scan < kProcScans; ++scan) {
    table.processes.clear();
    table.whole = for_each_numbered_entry("/proc", [&](pid_t pid) {
      if (auto stat = read_proc_stat(pid)) table.processes.push_back(*stat);
    });
    if (table.whole) break;
  }
  return table;
}

std::vector<pid_t> children_of_this_process() {
  // Each thread lists the children it started (or adopted); far cheaper than reading every
  // process when the kernel offers it.
  std::vector<pid_t> children;
  bool listed = false;
  bool whole = for_each_numbered_entry("/proc/self/task", [&](pid_t tid) {
    auto text = read_proc_file("/proc/self/task/" + std::to_string(tid) + "/children");
    if (!text) return;
    listed = true;
    std::istringstream in(*text);
    for (pid_t child; in >> child;) children.push_back(child);
  });
  if (listed && whole) return children;
  children.clear();
  pid_t self = ::getpid();
  for (const auto& stat : read_all_proc_stats().processes)
    if (stat.ppid == self) children.push_back(stat.pid);
  return children;
}

EnvironmentHolds environment_holds(pid_t pid, std::string_view entry) {
  auto environment = read_proc_file("/proc/" + std::to_string(pid) + "/environ");
  if (!environment) return EnvironmentHolds::No;
  if (environment->empty()) return EnvironmentHolds::Unknown;
  std::string_view rest(*environment);
  while (!rest.empty()) {
    auto end = rest.find('\0');
    if (rest.substr(0, end) == entry) return EnvironmentHolds::Yes;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return EnvironmentHolds::No;
}

}  // namespace pelk
