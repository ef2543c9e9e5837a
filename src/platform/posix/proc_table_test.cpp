#include "platform/posix/proc_table.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/refused_calls.h"

namespace pelk {
namespace {

// /proc read whole lists this process; one that cannot be read to its end (here reading any
// folder fails, in a child of its own) is never taken for every process there is.
TEST(ProcTable, AScanThatBreaksOffIsNotWhole) {
  ProcTable table = read_all_proc_stats();
  EXPECT_TRUE(table.whole);
  EXPECT_TRUE(std::any_of(table.processes.begin(), table.processes.end(),
                          [](const ProcStat& p) { return p.pid == ::getpid(); }));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!testing::refuse_system_calls({{SYS_getdents64, EIO}})) ::_exit(100);
    ::_exit(read_all_proc_stats().whole ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  ASSERT_NE(WEXITSTATUS(status), 100) << "no way to refuse the reading here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace pelk
