/*
 * Tests the update task with Windows-style tools whose command lines go through cmd, then tests
 * the tools_update command through the dispatcher. The first fixture links chosen programs from
 * PELK_STANDINS_DIR into a temporary bin directory put first on PATH. Those programs record their
 * argument lines in a "log" file under STANDIN_DIR. The second fixture dispatches several commands
 * together and captures the events they emit in order.
 */
#include "tools/tools_update.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/dispatcher.h"
#include "core/service_addresses.h"
#include "support/test_support.h"

namespace pelk {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// One compact JSON line per result, so whole result lists compare as a single string.
std::string shown(const std::vector<ToolUpdateResult>& results) {
  std::string text;
  for (const auto& r : results) text += json::write_compact(tool_update_result_json(r)) + "\n";
  return text;
}

// The Windows behaviour: every installer through cmd, winget's exit codes as Windows gives them.
class WindowsToolsUpdate : public ::testing::Test {
 protected:
  // Only the linked names are found through bin. A tool left out, like rustup below, is one that
  // cmd cannot find.
  void provide(std::initializer_list<const char*> names) {
    for (const char* n : names)
      std::filesystem::create_symlink(std::filesystem::path(PELK_STANDINS_DIR) / n, bin / n);
  }
  // Every update uses the same distro name and default ServiceAddresses, and collects the log
  // lines into lines.
  std::vector<ToolUpdateResult> update(const std::vector<std::string>& ids, const ToolHost& host) {
    return tools_update_task(
        ids, "Ubuntu-24.04", host, [this](const std::string& line) { lines.push_back(line); }, ServiceAddresses());
  }
  TempDir bin, record;
  std::vector<std::string> lines;
  ScopedEnv env{{{"PATH", bin.path().string() + ":" + PELK_STANDINS_DIR + "/../standin-tools"},
                 {"STANDIN_DIR", record.path().string()}}};
};

// The ids are given out of order, yet the results come back in row order. Node is linked, so its
// probe succeeds and winget is asked to "upgrade". Every command first appears as a cmd /C line in
// the record.
TEST_F(WindowsToolsUpdate, CommandLinesGoThroughCmd) {
  provide({"cmd", "node", "npm", "winget"});  // no rustup: cmd answers for it
  auto results = update({"npm", "rust", "node"}, windows_tools());
  EXPECT_EQ(shown(results),
            R"j({"id":"node","name":"Node.js (LTS)","ok":true,"message":"Updated"})j"
            "\n"
            R"j({"id":"rust","name":"Rust (stable)","ok":false,"message":"rustup stopped with code 1"})j"
            "\n"
            R"({"id":"npm","name":"npm","ok":true,"message":"Updated"})"
            "\n");
  EXPECT_EQ(testing::read_file(record / "log"),
            "cmd\t/C\tnode\t--version\n"
            "cmd\t/C\twinget\t--version\n"
            "cmd\t/C\twinget\tupgrade\t--id\tOpenJS.NodeJS.LTS\t-e\t--silent\t--accept-source-agreements\t"
            "--accept-package-agreements\n"
            "winget\tupgrade\t--id\tOpenJS.NodeJS.LTS\t-e\t--silent\t--accept-source-agreements\t"
            "--accept-package-agreements\n"
            "cmd\t/C\trustup\tupdate\tstable\n"
            "cmd\t/C\tnpm\tinstall\t-g\tnpm@latest\n"
            "npm\tinstall\t-g\tnpm@latest\n");
  // The FAILED line must directly follow cmd's last output line, which shows the failing program's
  // output reaches the log before the row's verdict.
  auto failed = std::find(lines.begin(), lines.end(), "Rust (stable): FAILED - rustup stopped with code 1");
  ASSERT_NE(failed, lines.end());
  EXPECT_EQ(*(failed - 1), "operable program or batch file.");
}

// Runs the node row once per winget exit result, with the streaming call replaced and the probes
// still finding the cmd, node and winget linked above.
TEST_F(WindowsToolsUpdate, WingetOutcomes) {
  provide({"cmd", "node", "winget"});
  struct Case {
    Result<int> winget;
    std::string message;
  } cases[] = {
      {-1978335189, "Updated"},  // 0x8A15002B: nothing newer to install
      {0, "Updated"},
      {5, "winget stopped with code 5"},
      {-1, "winget stopped with code -1"},
      {fail("The system cannot find the file specified. (os error 2)"),
       "The system cannot find the file specified. (os error 2)"},
  };
  for (const auto& c : cases) {
    ToolHost host = windows_tools();
    // argv[2] is the program after "cmd" and "/C". Each run streams one line with trailing spaces
    // to show they are trimmed before logging.
    host.stream = [&](const ProcessOptions& command, const LineCallback& on_line) -> Result<int> {
      EXPECT_EQ(command.argv[2], "winget");
      on_line("Installing   ");
      return c.winget;
    };
    // Cleared so that each case's lines are compared on their own.
    lines.clear();
    auto results = update({"node"}, host);
    ASSERT_EQ(results.size(), 1u);
    // A failed run's error text is the whole message, without any "winget stopped" prefix.
    EXPECT_EQ(results[0].ok, c.message == "Updated") << c.message;
    EXPECT_EQ(results[0].message, c.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"===== Node.js (LTS) =====", "Installing",
                                               c.message == "Updated" ? "Node.js (LTS): done"
                                                                      : "Node.js (LTS): FAILED - " + c.message}));
  }
}

// The lock lets emits from task threads and the test's reads of events_ proceed without racing.
class RecordingEvents : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::string(event) + " " + payload_json);
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

class ToolsUpdateCommand : public ::testing::Test {
 protected:
  // All calls are dispatched before waiting, so they run as concurrent tasks. Each answer lands at
  // its own index, and wait_idle returns once every task has finished.
  std::vector<CommandAnswer> call_together(int calls) {
    std::vector<CommandAnswer> answers(static_cast<std::size_t>(calls));
    auto args = json::parse(R"({"ids":["npm"]})");
    for (int i = 0; i < calls; ++i)
      dispatch_command(app, "tools_update", &args.value(), [&answers, i](CommandAnswer a) { answers[static_cast<std::size_t>(i)] = std::move(a); });
    app.tasks.wait_idle();
    return answers;
  }
  TempDir record;
  // PELK_NPM_UPDATE_SLEEP is passed to the npm program found on PATH, here with the value 0.3.
  ScopedEnv env{{{"PATH", testing::standin_path()},
                 {"STANDIN_DIR", record.path().string()},
                 {"PELK_NPM_UPDATE_SLEEP", "0.3"}}};
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  App app;
  void SetUp() override { app.events = events; }
};

// With a build active, the command is refused before any task runs. No event is emitted and the
// record log stays empty.
TEST_F(ToolsUpdateCommand, RefusedDuringABuildWithoutAnyEvent) {
  app.state.active = ActiveBuild{"p", "1"};
  auto answers = call_together(1);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].text, "Wait for the running build to finish first");
  EXPECT_TRUE(events->events().empty());
  EXPECT_EQ(testing::read_file(record / "log"), "");
}

// Both calls succeed, and the captured events are one update's four lines followed by the other's.
// Any interleaving from the second call while the first still held the lock would break that
// order.
TEST_F(ToolsUpdateCommand, TwoUpdatesAtOnceRunOneAfterTheOther) {
  auto answers = call_together(2);
  for (const auto& a : answers) EXPECT_EQ(a.text, R"([{"id":"npm","name":"npm","ok":true,"message":"Updated"}])");
  const std::vector<std::string> one_update = {
      R"(tools-log "===== npm =====")", R"(tools-log "changed 1 package in 2s")",
      R"(tools-log "npm notice updated")", R"(tools-log "npm: done")"};
  std::vector<std::string> both = one_update;
  both.insert(both.end(), one_update.begin(), one_update.end());
  EXPECT_EQ(events->events(), both) << "the second update's lines came while the first ran";
}

}  // namespace
}  // namespace pelk
