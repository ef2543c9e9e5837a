/*
 * Reads the "ROLE PID" file once it appears and stamps each process with its start time from
 * read_proc_stat, so still_there can later tell the same process from a newcomer given its id.
 */
#include "support/tree_census.h"

#include <fstream>
#include <thread>

#include "platform/posix/proc_table.h"

namespace pelk::testing {

std::vector<TreeProcess> wait_for_tree(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<TreeProcess> tree;
  std::ifstream in(file);
  TreeProcess p;
  // Reading stops at the first entry that is not a word and a number; a process already gone gets
  // start time 0.
  while (in >> p.role >> p.pid) {
    auto stat = read_proc_stat(p.pid);
    p.start_time = stat ? stat->start_time : 0;
    tree.push_back(p);
  }
  return tree;
}

// A pid counts only while its stat still reads and its start time matches the recorded one.
std::vector<TreeProcess> still_there(const std::vector<TreeProcess>& tree) {
  std::vector<TreeProcess> left;
  for (const auto& p : tree) {
    auto stat = read_proc_stat(p.pid);
    if (stat && stat->start_time == p.start_time) left.push_back(p);
  }
  return left;
}

std::string describe(const std::vector<TreeProcess>& processes) {
  std::string text;
  for (const auto& p : processes) text += (text.empty() ? "" : ", ") + p.role + " " + std::to_string(p.pid);
  return text.empty() ? "none" : text;
}

}  // namespace pelk::testing
