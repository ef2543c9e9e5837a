#include "engine/step_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "engine/engine_test_support.h"
#include "platform/child_subreaper.h"
#include "platform/process_tree.h"
#include "support/test_support.h"
#include "support/tree_census.h"

namespace pelk::engine {
namespace {

using testing::RecordingSink;
using testing::TestContext;

const bool kNoSigpipe = (ignore_sigpipe(), true);

// A killed process may stay a zombie for a moment (or for good under an init that does not
// reap): that counts as ended.
bool process_ends(pid_t p) {
  for (int i = 0; i < 500; ++i) {
    std::string stat = pelk::testing::read_file("/proc/" + std::to_string(p) + "/stat");
    auto close = stat.rfind(')');
    if (stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

ProcessOptions shell(const std::string& script) {
  ProcessOptions command;
  command.argv = {"/bin/sh", "-c", script};
  return command;
}

class StepRunner : public ::testing::Test {
 protected:
  StepOutcome run(const std::string& script, ProgressTracker tracker = {0, 0, 2, 60, TrackerKind::PiGen},
                  const std::optional<std::string>& input = std::nullopt, KeptLines* captured = nullptr) {
    auto ctx = test.context();
    return run_step(ctx, logger, shell(script), "my step", "Could not start it.", tracker, input, captured);
  }
  pelk::testing::TempDir dir;
  TestContext test{dir.path()};
  RecordingSink sink;
  BuildLogger logger{test.project_dir / "1", sink};
};

TEST_F(StepRunner, LogsCleanedLinesToPageAndFile) {
  auto outcome = run("printf 'abc\\r\\n'; printf 'old\\rnew\\n'; echo; printf '\\033[32mok\\033[0m\\n' >&2");
  EXPECT_TRUE(outcome.is_ok());
  auto sorted = sink.lines;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"", "abc", "new", "ok"}));
  logger.close();
  std::string file = pelk::testing::read_file(test.project_dir / "1" / "build.log");
  EXPECT_EQ(file.size(), std::string("abc\nnew\n\nok\n").size());
  EXPECT_EQ(test.pid.load(), 0u);
}

TEST_F(StepRunner, ExitCodesBecomeTheFailureSentence) {
  EXPECT_EQ(run("exit 1").message, "`my step` failed (exit code 1)");
  EXPECT_EQ(run("kill -9 $$").message, "`my step` failed (exit code 137)");
}

TEST_F(StepRunner, CancelledBeforeStartRunsNothing) {
  test.cancel = true;
  test.pid = 77;
  auto outcome = run("echo should not run");
  EXPECT_TRUE(outcome.is_cancelled());
  EXPECT_TRUE(sink.lines.empty());
  EXPECT_EQ(test.pid.load(), 77u);
}

TEST_F(StepRunner, StartFailureNamesTheSystemError) {
  auto ctx = test.context();
  ProcessOptions missing;
  missing.argv = {"/nonexistent/tool"};
  ProgressTracker tracker(0, 0, 2, 60, TrackerKind::PiGen);
  auto outcome = run_step(ctx, logger, missing, "x", "Could not start it.", tracker);
  EXPECT_EQ(outcome.message, "Could not start it. (No such file or directory (os error 2))");
  EXPECT_EQ(test.pid.load(), 0u);
}

TEST_F(StepRunner, FeedsStandardInputAndCapturesLines) {
  KeptLines captured;
  auto outcome = run("cat; echo done", {0, 0, 2, 60, TrackerKind::PiGen}, std::string("line 1\nline 2\n"), &captured);
  EXPECT_TRUE(outcome.is_ok());
  EXPECT_EQ(captured.lines(), (std::vector<std::string>{"line 1", "line 2", "done"}));
}

// The captured lines are the front of the run: a tool printing without end does not grow them,
// in long lines or in empty ones. Every line is still logged.
TEST_F(StepRunner, CapturedLinesStopAtTheirBound) {
  const std::string long_line(100, 'x');
  struct Case {
    std::string printer;
    std::size_t min_bytes, max_bytes, min_lines, max_lines;
  } cases[] = {
      {"yes " + long_line + " | head -n 20000", KeptLines::kMaxBytes, KeptLines::kMaxBytes + 100, 2,
       KeptLines::kMaxLines - 1},
      {"yes '' | head -n 200000", 5, 5, KeptLines::kMaxLines, KeptLines::kMaxLines},
  };
  for (const auto& c : cases) {
    KeptLines captured;
    auto outcome = run("echo first; " + c.printer + "; echo last", {0, 0, 2, 60, TrackerKind::PiGen}, std::nullopt,
                       &captured);
    EXPECT_TRUE(outcome.is_ok());
    const auto& lines = captured.lines();
    ASSERT_FALSE(lines.empty()) << c.printer;
    EXPECT_EQ(lines.front(), "first");
    EXPECT_NE(lines.back(), "last");
    std::size_t bytes = 0;
    for (const auto& line : lines) bytes += line.size();
    EXPECT_GE(bytes, c.min_bytes) << c.printer;
    EXPECT_LE(bytes, c.max_bytes) << c.printer;
    EXPECT_GE(lines.size(), c.min_lines) << c.printer;
    EXPECT_LE(lines.size(), c.max_lines) << c.printer;
    EXPECT_EQ(sink.lines.back(), "last");
  }
}

TEST_F(StepRunner, SilentChildStillMovesTheProgressUpwards) {
  auto outcome = run("sleep 1.3", {0, 0, 100, 1, TrackerKind::Timed});
  EXPECT_TRUE(outcome.is_ok());
  ASSERT_GE(sink.progress_values.size(), 2u);
  for (std::size_t i = 1; i < sink.progress_values.size(); ++i)
    EXPECT_GE(sink.progress_values[i] - sink.progress_values[i - 1], 0.4f);
}

TEST_F(StepRunner, ProgressOnlyLinesFeedTheTrackerButNotTheLog) {
  ProgressTracker tracker(7, 7, 9, 60, TrackerKind::ImageMaker);
  auto outcome = run("printf 'download 10%%\\rdownload 50%%\\r\\n'", tracker);
  EXPECT_TRUE(outcome.is_ok());
  EXPECT_EQ(sink.lines, std::vector<std::string>{"download 50%"});
  ASSERT_FALSE(sink.progress_values.empty());
  EXPECT_NEAR(sink.progress_values.back(), 32.0f, 0.01f);
}

// A line that begins with any byte is the child's text and is logged, whatever the step's kind.
TEST_F(StepRunner, ControlBytesOfTheChildAreText) {
  for (auto kind : {TrackerKind::NpmInstall, TrackerKind::ImageMaker}) {
    sink.lines.clear();
    auto outcome = run("printf 'before\\n\\001error: disk full\\nafter\\n'", {7, 7, 9, 60, kind});
    EXPECT_TRUE(outcome.is_ok());
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"before", "\x01" "error: disk full", "after"}));
  }
}

// Against the last build's count each compile moves the estimate, even when the lines
// arrive together; each value comes right after the line that moved it.
TEST_F(StepRunner, EveryCountedCompileSendsItsProgress) {
  ProgressTracker tracker(25, 25, 27, 60, TrackerKind::TauriBuild, 4);
  auto outcome = run("printf 'Compiling a\\nCompiling b\\nCompiling c\\nCompiling d\\nFinished\\n'", tracker);
  EXPECT_TRUE(outcome.is_ok());
  std::vector<float> counted;
  for (float v : sink.progress_values)
    if (v >= 45) counted.push_back(v);
  ASSERT_EQ(counted.size(), 4u);
  EXPECT_NEAR(counted[0], 55.75f, 0.01f);
  EXPECT_NEAR(counted[1], 66.5f, 0.01f);
  EXPECT_NEAR(counted[2], 77.25f, 0.01f);
  EXPECT_NEAR(counted[3], 86.71f, 0.01f);
  std::vector<std::string> after_lines;  // each line and the report after it, when a value
  for (std::size_t i = 0; i < sink.reports.size(); ++i)
    if (sink.reports[i].rfind("line ", 0) == 0)
      after_lines.push_back(sink.reports[i] + " / " + (i + 1 < sink.reports.size() ? sink.reports[i + 1] : "end"));
  EXPECT_EQ(after_lines, (std::vector<std::string>{
                             "line Compiling a / progress " + std::to_string(counted[0]),
                             "line Compiling b / progress " + std::to_string(counted[1]),
                             "line Compiling c / progress " + std::to_string(counted[2]),
                             "line Compiling d / progress " + std::to_string(counted[3]),
                             "line Finished / end",
                         }));
}

TEST_F(StepRunner, CancelKillsTheWholeTreeAndAnswersCancelled) {
  pelk::testing::TempDir pids;
  auto pid_file = pids / "tree";
  std::thread canceller([&] {
    while (test.pid.load() == 0 || !std::filesystem::exists(pid_file))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    test.cancel = true;
    stop_step_process_tree(test.pid.load());
  });
  auto outcome = run(std::string(PELK_STANDINS_DIR) + "/sleeper-tree '" + pid_file.string() + "'");
  canceller.join();
  EXPECT_TRUE(outcome.is_cancelled());
  EXPECT_EQ(test.pid.load(), 0u);
  std::istringstream tree(pelk::testing::read_file(pid_file) + " " + pelk::testing::read_file(pid_file.string() + ".inner"));
  pid_t p;
  while (tree >> p) EXPECT_TRUE(process_ends(p)) << "process " << p << " survived";
}

// Orphans of the trees below come back to this process, as they do to the program.
bool adopt_orphans() {
  return become_child_subreaper({std::chrono::milliseconds(20), std::chrono::milliseconds(200)});
}

// Cancels the step once daemon-tree runs, as cancel_build does; answers the tree.
std::vector<pelk::testing::TreeProcess> cancel_when_tree_runs(TestContext& test, const std::filesystem::path& file) {
  auto tree = pelk::testing::wait_for_tree(file, std::chrono::seconds(20));
  test.cancel = true;
  stop_step_process_tree(test.pid.load());
  return tree;
}

// A daemon that left the session and holds the step's pipes, a grandchild in a group of its
// own and a child that ignores SIGTERM: each cancel ends the step as Cancelled and leaves
// none of them behind, not even unreaped (they come back to this process, which reaps them).
TEST_F(StepRunner, CancelLeavesNothingOfATreeThatTriesToOutliveIt) {
  ASSERT_TRUE(adopt_orphans());
  for (int cycle = 0; cycle < 3; ++cycle) {
    pelk::testing::TempDir scratch;
    test.cancel = false;
    std::vector<pelk::testing::TreeProcess> tree;
    std::thread canceller([&] { tree = cancel_when_tree_runs(test, scratch / "tree"); });
    auto outcome = run(std::string(PELK_STANDINS_DIR) + "/daemon-tree '" + (scratch / "tree").string() + "'");
    canceller.join();
    EXPECT_TRUE(outcome.is_cancelled()) << outcome.message;
    EXPECT_EQ(tree.size(), 5u);
    EXPECT_EQ(pelk::testing::describe(pelk::testing::still_there(tree)), "none") << "cycle " << cycle;
  }
}

// A daemon that dropped its environment escapes the kill and keeps the pipes open: after the
// cancel the step stops reading once its own child has ended, and still ends.
TEST_F(StepRunner, CancelEndsTheStepWhileAnEscapedProcessHoldsItsPipes) {
  ASSERT_TRUE(adopt_orphans());
  pelk::testing::ScopedEnv env({{"PELK_TREE_ESCAPE", std::string("1")}});
  pelk::testing::TempDir scratch;
  std::vector<pelk::testing::TreeProcess> tree;
  std::thread canceller([&] { tree = cancel_when_tree_runs(test, scratch / "tree"); });
  auto outcome = run(std::string(PELK_STANDINS_DIR) + "/daemon-tree '" + (scratch / "tree").string() + "'");
  canceller.join();
  EXPECT_TRUE(outcome.is_cancelled()) << outcome.message;
  EXPECT_EQ(test.pid.load(), 0u);
  auto left = pelk::testing::still_there(tree);
  for (const auto& p : left) ::kill(p.pid, SIGKILL);
  ASSERT_EQ(left.size(), 1u) << pelk::testing::describe(left);
  EXPECT_EQ(left[0].role, "daemon");
}

TEST_F(StepRunner, CmdStepLogsTheCommandAndUsesItAsLabel) {
  pelk::testing::ScopedEnv env({{"PATH", pelk::testing::standin_path()}, {"PELK_NPM_EXIT", "2"}});
  auto ctx = test.context();
  ProgressTracker tracker(25, 25, 27, 60, TrackerKind::TauriBuild);
  std::filesystem::create_directories(dir / "root");
  auto outcome = run_cmd_step(ctx, logger, dir / "root", {"npm", "run", "tauri", "build"},
                              {{"CARGO_TARGET_DIR", (dir / "target").string()}}, tracker);
  EXPECT_EQ(outcome.message, "`npm run tauri build` failed (exit code 2)");
  ASSERT_FALSE(sink.lines.empty());
  EXPECT_EQ(sink.lines.front(), "> npm run tauri build");
  EXPECT_EQ(tracker.compiles, 3u);
  EXPECT_TRUE(std::filesystem::exists(dir / "target/release/app.exe"));
}

TEST_F(StepRunner, CmdStepWithoutTheToolSaysSo) {
  pelk::testing::TempDir empty;
  pelk::testing::ScopedEnv env({{"PATH", empty.path().string()}});
  auto ctx = test.context();
  ProgressTracker tracker(5, 5, 7, 60, TrackerKind::NpmInstall);
  auto outcome = run_cmd_step(ctx, logger, dir.path(), {"npm", "install"}, {}, tracker);
  EXPECT_EQ(outcome.message,
            "Could not start `npm`. Is Node.js installed and on your PATH? (No such file or directory (os error 2))");
}

TEST(NodeToolArgv, RunsTheWordsThemselvesHere) {
  EXPECT_EQ(node_tool_argv({"npm", "install"}), (std::vector<std::string>{"npm", "install"}));
}

}  // namespace
}  // namespace pelk::engine
