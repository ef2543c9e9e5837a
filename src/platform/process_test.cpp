/*
 * Tests for the process layer that run small /bin/sh scripts through spawn_process and
 * run_and_capture. They check exit codes, captured output and its bound, time limits, environment
 * and working folder, program lookup, and kill_process_tree. Several tests start a background
 * sleep that writes its pid to a file in a temp folder, then check that this process has ended
 * once the run is over.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process_tree.h"
#include "support/test_support.h"

namespace pelk {
namespace {

// Every test builds its ProcessOptions from a script, so argv is always "/bin/sh", "-c", script.
ProcessOptions shell(const std::string& script) {
  ProcessOptions o;
  o.argv = {"/bin/sh", "-c", script};
  return o;
}

// In the kill cases the shell signals itself, so the status is a death by signal and is reported
// as 128+N. For example, SIGKILL (9) gives 137.
TEST(Process, ExitCodesAreSigned32BitAndSignalsAre128PlusN) {
  struct Case {
    const char* script;
    int code;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -9 $$", 128 + 9}, {"kill -15 $$", 128 + 15}};
  for (const auto& c : cases) {
    auto r = run_and_capture(shell(c.script));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->exit_code, c.code) << c.script;
  }
}

// A bare name without a slash is looked up on PATH. Nothing matches, so spawning fails with errno
// 2 in the "(os error N)" form.
TEST(Process, MissingProgramIsNoSuchFile) {
  ProcessOptions o;
  o.argv = {"pelk-no-such-program-anywhere"};
  auto r = spawn_process(o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST(Process, CapturesBothStreamsAndFeedsStandardInput) {
  auto o = shell("cat; echo err >&2");
  // cat echoes all of the input back on standard output. The 200000 bytes can only arrive if the
  // input is written while the output is drained; writing it all first would leave both pipes
  // full.
  o.stdin_text = std::string(200000, 'x');  // larger than a pipe's buffer
  auto r = run_and_capture(o);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->out.size(), 200000u);
  EXPECT_EQ(r->err, "err\n");
}

// A tool that prints without end neither takes the memory nor stalls: past the bound each
// output is read to its end and dropped.
TEST(Process, CapturedOutputsKeepTheirFrontUpToTheBound) {
  struct Case {
    const char* script;
    std::size_t out, err;
    bool cut;
  } cases[] = {
      {"printf 12345", 5, 0, false},
      {"printf 123456; printf ab >&2", 6, 2, false},
      {"head -c 300000 /dev/zero; printf e >&2", 100000, 1, true},
      {"printf o; head -c 300000 /dev/zero >&2; echo after", 7, 100000, true},
  };
  for (const auto& c : cases) {
    // With a bound of 100000, the 300000 zero bytes keep their first 100000 and set cut, while the
    // other stream still gets all of its small output. In the last case stdout is "o" plus
    // "after\n", which makes 7.
    auto r = run_and_capture(shell(c.script), {}, 100000);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->exit_code, 0) << c.script;
    EXPECT_EQ(r->out.size(), c.out) << c.script;
    EXPECT_EQ(r->err.size(), c.err) << c.script;
    EXPECT_EQ(r->cut, c.cut) << c.script;
  }
}

// A child that does not end within its time limit is killed with everything it started, and
// what it printed before is kept; one that ends in time is answered as without a limit.
TEST(Process, ATimeLimitEndsTheWholeTree) {
  testing::TempDir dir;
  auto ids = dir / "ids";
  struct Case {
    std::string script;
    bool timed_out;
    std::string out;
  } cases[] = {
      {"echo before; sleep 300 & echo $! > '" + ids.string() + "'; wait", true, "before\n"},
      // The outputs closed, the child itself still running.
      {"echo before; exec >&- 2>&-; sleep 300", true, "before\n"},
      {"echo quick; echo err >&2; exit 4", false, "quick\n"},
      // Ended, with a child left holding its outputs: what it printed answers, and the child
      // is killed.
      {"echo quick; sleep 300 & echo $! > '" + ids.string() + "'; exit 4", false, "quick\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(ids);
    // The limit is 300 ms. Cases that time out report 128+SIGKILL because the shell itself is
    // killed.
    auto r = run_and_capture(shell(c.script), {}, kMaxCapturedBytes, std::chrono::milliseconds(300));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->timed_out, c.timed_out) << c.script;
    EXPECT_EQ(r->exit_code, c.timed_out ? 128 + SIGKILL : 4) << c.script;
    EXPECT_EQ(r->out, c.out) << c.script;
    // The pid file exists only in cases that started a background sleep. That sleep must be gone
    // after the run, whether the run timed out or the shell exited first.
    if (std::ifstream in{ids}; in) {
      pid_t grandchild = 0;
      in >> grandchild;
      ASSERT_GT(grandchild, 0);
      EXPECT_TRUE(testing::process_ends(grandchild)) << c.script;
    }
  }
}

// The default stdin_mode is Null, so cat reads end of file at once and only "done" is printed.
TEST(Process, NullStandardInputReadsEndOfFile) {
  auto r = run_and_capture(shell("cat; echo done"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->out, "done\n");
}

TEST(Process, WorkingFolderAndAddedAndRemovedEnvironment) {
  testing::TempDir dir;
  // env_removed takes PELK_GONE out of the inherited environment, so ${PELK_GONE-unset} expands to
  // "unset". Removing a name that was never set is not an error.
  testing::ScopedEnv ours({{"PELK_GONE", "inherited"}, {"PELK_A", "inherited"}});
  auto o = shell("pwd; echo \"$PELK_A/$HOME_SEEN/${PELK_GONE-unset}\"");
  o.cwd = dir.path();
  o.env = {{"PELK_A", "one two"}, {"HOME_SEEN", "yes"}};
  o.env_removed = {"PELK_GONE", "PELK_NEVER_SET"};
  auto r = run_and_capture(o);
  ASSERT_TRUE(r.ok());
  // The expected text uses the canonical path because pwd prints the resolved folder.
  EXPECT_EQ(r->out, std::filesystem::canonical(dir.path()).string() + "\none two/yes/unset\n");
}

TEST(Process, MissingWorkingFolderIsAnError) {
  auto o = shell("true");
  o.cwd = "/nonexistent/pelk";
  EXPECT_FALSE(spawn_process(o).ok());
}

TEST(Process, ProgramsAreFoundOnTheGivenPath) {
  testing::TempDir dir;
  testing::write_file(dir / "tool", "#!/bin/sh\necho tool\n");
  std::filesystem::permissions(dir / "tool", std::filesystem::perms::owner_all);
  testing::write_file(dir / "not-executable", "x");
  // Only an executable file counts: not-executable has no permission bits, and a PATH that names a
  // missing folder finds nothing.
  EXPECT_EQ(find_program("tool", dir.path().string()), dir / "tool");
  EXPECT_FALSE(find_program("not-executable", dir.path().string()).has_value());
  EXPECT_FALSE(find_program("tool", "/nonexistent").has_value());

  ProcessOptions o;
  o.argv = {"tool"};
  // argv[0] is looked up on the PATH given in env, not on the caller's PATH.
  o.env = {{"PATH", dir.path().string()}};
  auto r = run_and_capture(o);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "tool\n");
}

TEST(Process, RelativeProgramPathsNameFilesInTheWorkingFolder) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "android");
  testing::write_file(dir / "android/gradlew", "#!/bin/sh\necho wrapper in \"$(basename \"$PWD\")\"\n");
  std::filesystem::permissions(dir / "android/gradlew", std::filesystem::perms::owner_all);
  ProcessOptions o;
  // The name has a slash, so it is a file relative to cwd.
  o.argv = {"./gradlew"};
  o.cwd = dir / "android";
  auto r = run_and_capture(o);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "wrapper in android\n");
  // Never looked up on PATH, nor beside the caller.
  o.cwd = dir.path();
  // In the temp folder there is no ./gradlew, and the PATH that names the android folder is not
  // consulted for a name with a slash.
  o.env = {{"PATH", (dir / "android").string()}};
  ASSERT_FALSE(spawn_process(o).ok());
  EXPECT_EQ(spawn_process(o).error(), "No such file or directory (os error 2)");
}

// The state letter follows the last ')' and a space; the rfind matters because a command name may
// itself contain parentheses. A 'Z' and an unreadable stat file both count as not alive.
bool alive(pid_t pid) {
  // A zombie counts as gone: it runs nothing any more.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

TEST(Process, KillingATreeEndsGrandchildrenThatLeftTheGroup) {
  testing::TempDir dir;
  auto ids = dir / "ids";
  // A child in its own group starting a grandchild in the group and one that escapes it.
  auto o = shell("sleep 300 & echo $! > '" + ids.string() + "'; setsid sleep 300 & echo $! >> '" +
                 ids.string() + "'; wait");
  // The escaping grandchild runs under setsid, so it is in neither the child's group nor its
  // session. The test still expects kill_process_tree to end it.
  o.own_process_group = true;
  o.stdout_mode = OutputMode::Null;
  o.stderr_mode = OutputMode::Null;
  auto p = spawn_process(o);
  ASSERT_TRUE(p.ok());
  std::vector<pid_t> pids;
  // The loop polls up to 200 times at 10 ms (about 2 s) until both pids are written, re-reading
  // the file from its start on each pass.
  for (int i = 0; i < 200 && pids.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pids.clear();
    std::ifstream in(ids);
    pid_t x;
    while (in >> x) pids.push_back(x);
  }
  ASSERT_EQ(pids.size(), 2u);
  kill_process_tree(p->pid());
  auto code = p->wait();
  ASSERT_TRUE(code.ok());
  // The shell died by SIGKILL, so the code is 137.
  EXPECT_EQ(code.value(), 128 + SIGKILL);
  // The grandchildren are not this process's children and end on their own time, so the test polls
  // for up to about 2 s before asserting.
  for (int i = 0; i < 200 && (alive(pids[0]) || alive(pids[1])); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(alive(pids[0]));
  EXPECT_FALSE(alive(pids[1]));
}

}  // namespace
}  // namespace pelk
