// The Raspberry Pi commands as the page calls them: their answers and "pi-setup-log" events
// through the harness, on this machine without WSL, and their refusal during a build.
#include <gtest/gtest.h>

#include <mutex>

#include "core/dispatcher.h"
#include "engine/engine_test_support.h"
#include "support/test_support.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::Sandbox;
using testing::ScopedEnv;
using testing::TempDir;

const char* const kApproval =
    "Administrator approval was declined or the WSL installer could not start. Click Install again and choose Yes "
    "when Windows asks.";

std::string value_text(const json::Value& answer) {
  EXPECT_TRUE(answer.find("ok")->as_bool()) << json::write_compact(answer);
  return json::write_compact(*answer.find("value"));
}

std::string error_text(const json::Value& answer) {
  EXPECT_FALSE(answer.find("ok")->as_bool()) << json::write_compact(answer);
  const json::Value* error = answer.find("error");
  return error ? error->as_string() : "";
}

TEST(PiCommands, WithoutWslOrPowerShell) {
  Sandbox box;
  auto zip = box.dir / "pi-1.0.0.zip";
  engine::testing::write_stored_zip(zip, {{"pi/image/build.sh", "echo\n"}, {"pi/image/stage-app/x", "x"}});
  // Only harmless tools on PATH: no wsl.exe, no powershell.exe, no launchers.
  const std::string path = std::string(PELK_STANDINS_DIR) + "/../standin-tools";
  auto run = testing::run_harness(box, {call(1, "pi_install"), call(2, "pi_cache_info")}, path);
  // Apart: a look that finds the clear holding the distribution's script file is busy.
  auto cleared = testing::run_harness(box, {call(3, "pi_cache_clear")}, path);
  // Apart: a drop holds the build slot while it checks, and clearing would wait for it.
  auto dropped = testing::run_harness(
      box,
      {call(4, "create_project", R"({"name":"Pi"})"),
       call(5, "drop_files", R"({"project":"Pi","paths":[)" + json::quoted(zip.string()) + "]}")},
      path);
  const std::string env =
      R"({"distroName":"Ubuntu-24.04","wsl":false,"distro":false,"docker":"unknown","missingTools":[],)"
      R"("missing":["Linux (Ubuntu-24.04) on WSL, Windows' built-in Linux support",)"
      R"("Docker (builds the image) with Pi emulation"],"ready":false})";
  EXPECT_EQ(value_text(run.answer(1)),
            R"({"ok":false,"restartNeeded":false,"message":)" + json::quoted(kApproval) + R"(,"env":)" + env + "}");
  EXPECT_EQ(value_text(run.answer(2)), R"({"present":false,"bytes":null})");
  EXPECT_EQ(error_text(cleared.answer(3)), "No such file or directory (os error 2)");
  const json::Value* drop = dropped.answer(5).find("value");
  ASSERT_TRUE(drop) << json::write_compact(dropped.answer(5));
  EXPECT_EQ(json::write_compact(*drop->find("needsSetup")), env);
  EXPECT_FALSE(drop->find("building")->as_bool());
  EXPECT_FALSE(fs::exists(box.documents() / "Pelk Builder/Pi/1.0.0"));
  EXPECT_TRUE(dropped.events.empty());
  // The set-up said what it was about to do; nothing else reached the page.
  ASSERT_EQ(run.events.size(), 1u) << json::write_compact(run.events.front());
  EXPECT_EQ(json::write_compact(run.events[0]),
            R"({"event":"pi-setup-log","payload":"Installing Windows' Linux support (WSL) and Ubuntu. Windows will )"
            R"(ask for administrator approval: click Yes."})");
}

// A wsl.exe that is there but cannot be started is no missing WSL: nothing is offered or
// installed, and nothing is said to be missing or empty.
TEST(PiCommands, AWslThatCannotStartIsUnreachedNotMissing) {
  Sandbox box;
  TempDir bin;
  testing::write_file(bin / "wsl.exe", "not a program\n");
  fs::permissions(bin / "wsl.exe", fs::perms::owner_all);
  const std::string path = bin.path().string() + ":" + PELK_STANDINS_DIR + "/../standin-tools";
  auto run = testing::run_harness(box, {call(1, "pi_check"), call(2, "pi_cache_info"), call(3, "pi_install"),
                                        call(4, "tools_check")},
                                  path,
                                  // Nothing listens there: the package indexes are simply not reached.
                                  {{"PELK_HARNESS_NODE_BASE", "http://127.0.0.1:9"},
                                   {"PELK_HARNESS_NPM_BASE", "http://127.0.0.1:9"}});
  const std::string env =
      R"({"distroName":"Ubuntu-24.04","wsl":true,"distro":false,"docker":"unknown","missingTools":[],"missing":[],)"
      R"("ready":false,"unreachable":true})";
  EXPECT_EQ(value_text(run.answer(1)), env);
  EXPECT_EQ(value_text(run.answer(2)), R"({"present":false,"bytes":null,"unreachable":true})");
  EXPECT_EQ(value_text(run.answer(3)),
            R"({"ok":false,"restartNeeded":true,"message":"Linux (Ubuntu-24.04) did not answer, so nothing was )"
            R"(installed. Restart it by running wsl --shutdown in a Command Prompt, or restart the PC, then check )"
            R"(again.","env":)" + env + "}");
  EXPECT_TRUE(run.events.empty());
  std::string apt = "no apt row";
  for (const auto& row : run.answer(4).find("value")->as_array())
    if (row.find("id")->as_string() == "apt") apt = json::write_compact(row);
  EXPECT_EQ(apt, R"x({"id":"apt","name":"Linux packages (Ubuntu-24.04)","installed":null,"latest":null,)x"
                 R"x("status":"unknown","note":"Could not reach Linux"})x");
}

// pi_install through the harness on an installed distribution whose apt run, as root, answers
// apt_answer (its exit code on the first line, then what it prints).
testing::HarnessRun set_up_through_the_harness(const TempDir& linux_side, const std::string& apt_answer) {
  Sandbox box;
  testing::write_file(linux_side / "answers/apt-get", apt_answer);
  ScopedEnv env({{"PELK_WSL_DISTROS", "Ubuntu-24.04"},
                 {"PELK_WSL_HOME", (linux_side / "home").string()},
                 {"PELK_WSL_PATH", testing::standin_linux_path()},
                 {"PELK_WSL_ROOT_LOG", (linux_side / "root.log").string()},
                 {"PELK_WSL_ROOT_ANSWERS", (linux_side / "answers").string()}});
  return testing::run_harness(box, {call(1, "pi_install")}, testing::standin_path());
}

TEST(PiCommands, SetUpOfAnInstalledDistributionThroughTheHarness) {
  TempDir linux_side;
  auto run = set_up_through_the_harness(linux_side, "0\nSetting up golang-go (2:1.22~2) ...\nAPT-DONE\n");
  EXPECT_EQ(value_text(run.answer(1)),
            R"({"ok":true,"restartNeeded":false,"message":"Everything is installed. You can build Pi images now.",)"
            R"("env":{"distroName":"Ubuntu-24.04","wsl":true,"distro":true,"docker":"ok","missingTools":[],)"
            R"("missing":[],"ready":true}})");
  std::vector<std::string> events;
  for (const auto& e : run.events) events.push_back(json::write_compact(e));
  EXPECT_EQ(events, (std::vector<std::string>{
                        R"({"event":"pi-setup-log","payload":"Linux is already installed."})",
                        R"({"event":"pi-setup-log","payload":"Installing git, Go, unzip, Docker and Raspberry Pi )"
                        R"(emulation in Linux (a few minutes; needs internet)..."})",
                        R"({"event":"pi-setup-log","payload":"Setting up golang-go (2:1.22~2) ..."})",
                        R"({"event":"pi-setup-log","payload":"APT-DONE"})",
                        R"({"event":"pi-setup-log","payload":"Checking everything..."})",
                    }));
}

// On a PC without internet apt fails: the set-up says so with apt's last lines, and neither
// its answer nor its log claims success.
TEST(PiCommands, SetUpWithoutInternetIsNotOk) {
  TempDir linux_side;
  auto run = set_up_through_the_harness(linux_side,
                                        "100\nErr:1 http://archive.ubuntu.com/ubuntu noble InRelease\n"
                                        "  Temporary failure resolving 'archive.ubuntu.com'\n"
                                        "E: Unable to locate package qemu-user-static\n");
  const json::Value& answer = *run.answer(1).find("value");
  EXPECT_FALSE(answer.find("ok")->as_bool());
  EXPECT_FALSE(answer.find("restartNeeded")->as_bool());
  EXPECT_EQ(answer.find("message")->as_string(),
            "Installing the Linux tools failed (exit code 100). The log above shows why; most often there is no "
            "internet connection. Last lines from apt:\nErr:1 http://archive.ubuntu.com/ubuntu noble InRelease\n"
            "  Temporary failure resolving 'archive.ubuntu.com'\nE: Unable to locate package qemu-user-static");
  for (const auto& e : run.events) EXPECT_EQ(json::write_compact(e).find("Everything is installed"), std::string::npos);
  EXPECT_EQ(testing::read_file(linux_side / "root.log").find("--terminate"), std::string::npos)
      << "the set-up went on past apt";
}

struct Recorded : EventSink {
  void emit(std::string_view event, std::string) override {
    std::lock_guard lock(mutex);
    events.emplace_back(event);
  }
  std::mutex mutex;
  std::vector<std::string> events;
};

TEST(PiCommands, SetUpAndClearingWaitForTheRunningBuild) {
  TempDir linux_side;
  testing::write_file(linux_side / "home/pelk-builder-pi/cache/key", "k");
  ScopedEnv env({{"PATH", testing::standin_path()},
                 {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
                 {"PELK_WSL_HOME", (linux_side / "home").string()},
                 {"PELK_WSL_PATH", testing::standin_linux_path()},
                 {"PELK_WSL_ROOT_LOG", (linux_side / "root.log").string()},
                 {"STANDIN_DIR", linux_side.path().string()}});
  App app;
  auto recorded = std::make_shared<Recorded>();
  app.events = recorded;
  app.state.active = ActiveBuild{"Pi", "1.0"};
  std::mutex mutex;
  std::map<std::string, CommandAnswer> answers;
  for (const char* command : {"pi_install", "pi_cache_clear", "pi_cache_info", "pi_check"}) {
    json::Value args = json::Value::object();
    dispatch_command(app, command, &args, [&, command](CommandAnswer answer) {
      std::lock_guard lock(mutex);
      answers[command] = answer;
    });
  }
  app.tasks.wait_idle();
  for (const char* refused : {"pi_install", "pi_cache_clear"}) {
    EXPECT_FALSE(answers[refused].ok) << refused;
    EXPECT_EQ(answers[refused].text, "Wait for the running build to finish first") << refused;
  }
  // Looking is allowed during a build.
  EXPECT_TRUE(answers["pi_cache_info"].ok);
  EXPECT_TRUE(answers["pi_check"].ok);
  EXPECT_TRUE(recorded->events.empty());
  EXPECT_TRUE(fs::exists(linux_side / "home/pelk-builder-pi/cache/key"));
  EXPECT_FALSE(fs::exists(linux_side / "root.log"));
  EXPECT_FALSE(fs::exists(linux_side / "log"));
  EXPECT_TRUE(app.state.build_running());
}

}  // namespace
}  // namespace pelk
