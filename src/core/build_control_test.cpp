#include "core/build_control.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/app.h"
#include "core/dispatcher.h"
#include "platform/process.h"
#include "support/test_support.h"

namespace pelk {
namespace {

CommandAnswer call_inline(App& app, const std::string& name, const std::string& args = "{}") {
  auto parsed = json::parse(args);
  CommandAnswer answer;
  bool known = dispatch_command(app, name, &parsed.value(), [&](CommandAnswer a) { answer = std::move(a); });
  EXPECT_TRUE(known);
  return answer;
}

bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && line[close + 2] != 'Z';
}

TEST(BuildControl, ActiveBuildNamesProjectThenId) {
  App app;
  EXPECT_EQ(call_inline(app, "active_build").text, "null");
  app.state.active = ActiveBuild{"My App", "1.2.3"};
  EXPECT_EQ(call_inline(app, "active_build").text, R"({"project":"My App","id":"1.2.3"})");
}

TEST(BuildControl, CancelWithoutAChildOnlySetsTheFlag) {
  App app;
  EXPECT_EQ(call_inline(app, "cancel_build").text, "null");  // no build: nothing happens
  app.state.active = ActiveBuild{"p", "1"};
  auto cancel = app.state.active->cancel;
  EXPECT_EQ(call_inline(app, "cancel_build").text, "null");
  EXPECT_TRUE(cancel->load());
  EXPECT_TRUE(app.state.active.has_value());  // only the build thread frees the slot
}

TEST(BuildControl, CancelKillsTheStepWithEveryDescendant) {
  testing::TempDir dir;
  auto ids = dir / "ids";
  ProcessOptions o;
  o.argv = {"/bin/sh", "-c",
            "sleep 300 & echo $! > '" + ids.string() + "'; sh -c 'sleep 300 & echo $! >> \"$0\"; wait' '" +
                ids.string() + "' & wait"};
  o.own_process_group = true;
  auto step = spawn_process(o);
  ASSERT_TRUE(step.ok());
  std::vector<pid_t> pids;
  for (int i = 0; i < 300 && pids.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pids.clear();
    std::ifstream in(ids);
    for (pid_t x; in >> x;) pids.push_back(x);
  }
  ASSERT_EQ(pids.size(), 2u);

  App app;
  app.state.active = ActiveBuild{"p", "1"};
  app.state.active->pid->store(static_cast<std::uint32_t>(step->pid()));
  EXPECT_EQ(call_inline(app, "cancel_build").text, "null");
  EXPECT_EQ(step->wait().value(), 128 + SIGKILL);
  for (int i = 0; i < 300 && (running(pids[0]) || running(pids[1])); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(running(pids[0]));
  EXPECT_FALSE(running(pids[1]));
}

TEST(BuildControl, SettingsCannotChangeDuringABuild) {
  testing::Sandbox box;
  // The command reads known folders from the environment; keep it inside the sandbox.
  testing::ScopedEnv env(box.env());
  App app;
  app.state.active = ActiveBuild{"p", "1"};
  auto answer = call_inline(app, "set_settings", R"({"settings": {"keepWork": true}})");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "Wait for the running build to finish before changing settings");
  EXPECT_FALSE(std::filesystem::exists(box.settings_file()));
  EXPECT_FALSE(app.state.settings_copy().keepWork);

  app.state.active.reset();
  answer = call_inline(app, "set_settings", R"({"settings": {"keepWork": true}})");
  EXPECT_TRUE(answer.ok) << answer.text;
  EXPECT_TRUE(app.state.settings_copy().keepWork);
}

}  // namespace
}  // namespace pelk
