#pragma once
// The processes a stand-in tree wrote down (lines "ROLE PID"), each named by its id and start
// time, so that an id the system gives to a newcomer later is never counted as left behind.
// Free of the test framework, so that benchmarks can count the same way.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace pelk::testing {

struct TreeProcess {
  std::string role;
  pid_t pid = 0;
  unsigned long long start_time = 0;
};

// Waits up to timeout for the file to appear; empty when it did not.
std::vector<TreeProcess> wait_for_tree(const std::filesystem::path& file, std::chrono::milliseconds timeout);

// Those of tree that still exist, running or ended but unreaped.
std::vector<TreeProcess> still_there(const std::vector<TreeProcess>& tree);

// For messages: "role pid, role pid".
std::string describe(const std::vector<TreeProcess>& processes);

}  // namespace pelk::testing
