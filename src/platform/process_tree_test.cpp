#include "platform/process_tree.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/child_subreaper.h"
#include "platform/posix/proc_table.h"
#include "platform/process.h"
#include "support/test_support.h"
#include "support/tree_census.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Orphans come back to this test as they do to the program, and are reaped soon.
bool adopt_orphans() { return become_child_subreaper({milliseconds(20), milliseconds(100)}); }

// A command as a build step starts it (a group of its own, descendants marked) or as a
// plain command does, its output discarded.
ProcessOptions quiet_command(std::vector<std::string> argv, bool as_step) {
  ProcessOptions o;
  o.argv = std::move(argv);
  o.env = {{"PATH", testing::standin_path()}};
  o.own_process_group = as_step;
  o.mark_descendants = as_step;
  o.stdout_mode = OutputMode::Null;
  o.stderr_mode = OutputMode::Null;
  return o;
}

// daemon-tree, as a step or as a plain command.
struct RunningTree {
  RunningTree(const testing::TempDir& dir, const std::string& name, bool as_step) {
    auto started =
        spawn_process(quiet_command({std::string(PELK_STANDINS_DIR) + "/daemon-tree", (dir / name).string()}, as_step));
    if (started) {
      child = std::move(started).value();
      processes = testing::wait_for_tree(dir / name, milliseconds(20000));
    }
  }
  Process child;
  std::vector<testing::TreeProcess> processes;
};

// Killing one step's tree never touches another step's, nor a plain command's (whose daemon
// also came back to this process).
TEST(ProcessTree, KillingOneTreeSparesTheOthers) {
  ASSERT_TRUE(adopt_orphans());
  testing::TempDir dir;
  RunningTree cancelled(dir, "cancelled", true), other_step(dir, "other-step", true), command(dir, "command", false);
  ASSERT_EQ(cancelled.processes.size(), 5u);
  ASSERT_EQ(other_step.processes.size(), 5u);
  ASSERT_EQ(command.processes.size(), 5u);

  kill_process_tree(cancelled.child.pid());
  EXPECT_EQ(cancelled.child.wait().value(), 128 + SIGKILL);
  EXPECT_EQ(testing::describe(testing::still_there(cancelled.processes)), "none");
  EXPECT_EQ(testing::still_there(other_step.processes).size(), 5u);
  EXPECT_EQ(testing::still_there(command.processes).size(), 5u);

  kill_process_tree(other_step.child.pid());
  (void)other_step.child.wait();
  EXPECT_EQ(testing::describe(testing::still_there(other_step.processes)), "none");
  EXPECT_EQ(testing::still_there(command.processes).size(), 5u);
  for (const auto& p : command.processes) ::kill(p.pid, SIGKILL);
}

// An orphan that ends is reaped here; a child spawned here keeps its exit status for its
// owner however long it waits.
TEST(ProcessTree, OrphansAreReapedAndOwnChildrenKeepTheirExitStatus) {
  ASSERT_TRUE(adopt_orphans());
  testing::TempDir dir;
  ProcessOptions orphaning;
  orphaning.argv = {"/bin/sh", "-c", "sleep 0.2 & echo \"orphan $!\" > '" + (dir / "orphan").string() + "'"};
  auto parent = run_and_capture(orphaning);
  ASSERT_TRUE(parent.ok());
  auto orphan = testing::wait_for_tree(dir / "orphan", milliseconds(20000));
  ASSERT_EQ(orphan.size(), 1u);

  ProcessOptions quick;
  quick.argv = {"/bin/sh", "-c", "exit 7"};
  quick.stdout_mode = OutputMode::Null;
  quick.stderr_mode = OutputMode::Null;
  auto own = spawn_process(quick);
  ASSERT_TRUE(own.ok());

  for (int i = 0; i < 500 && !testing::still_there(orphan).empty(); ++i) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(testing::describe(testing::still_there(orphan)), "none");
  EXPECT_EQ(own->wait().value(), 7);
}

// A process that left the step's tree is known only by the mark in its environment, and
// while it replaces its program the kernel shows that environment empty for a moment. The
// kill must not take such a moment for "not marked": a daemon that keeps replacing its own
// program is stopped every time.
TEST(ProcessTree, MarkedDaemonIsStoppedWhileItReplacesItsProgram) {
  ASSERT_TRUE(adopt_orphans());
  testing::TempDir dir;
  // Writes "daemon PID" once, then keeps starting itself anew under the same id.
  testing::write_file(dir / "reexec.sh",
                      "[ -n \"$WROTE\" ] || { echo \"daemon $$\" > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; }\n"
                      "export WROTE=1\nexec /bin/sh \"$0\" \"$1\"\n");
  for (int round = 0; round < 30; ++round) {
    fs::path pid_file = dir / ("daemon-" + std::to_string(round));
    auto step = spawn_process(quiet_command({"/bin/sh", "-c", "setsid -f /bin/sh \"$0\" \"$1\"; exec sleep 300",
                                             (dir / "reexec.sh").string(), pid_file.string()},
                                            true));
    ASSERT_TRUE(step.ok()) << step.error();
    auto daemon = testing::wait_for_tree(pid_file, milliseconds(20000));
    ASSERT_EQ(daemon.size(), 1u);
    // Let its parent end, so that only the mark ties it to the step.
    std::this_thread::sleep_for(milliseconds(5 + round % 7));
    kill_process_tree(step->pid());
    (void)step->wait();
    ASSERT_EQ(testing::describe(testing::still_there(daemon)), "none") << "round " << round;
  }
}

}  // namespace
}  // namespace pelk
