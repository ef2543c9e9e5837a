// A hung WSL through the harness: the commands that only look into Linux answer within their
// limits (all shortened by PELK_HARNESS_PROBE_SECS) that Linux did not answer, never that it
// is missing; nothing of the hung wsl.exe is left running, the distribution's root script
// file is free again, and the harness ends once its input closes. A look that waits its limit
// for another of the program's own looks says it was busy, never that Linux did not answer.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "engine/engine_test_support.h"
#include "support/harness_session.h"
#include "support/test_support.h"
#include "support/tree_census.h"

namespace pelk {
namespace {

using std::chrono::milliseconds;
using testing::TempDir;

// Far below the 300 s a hung stand-in sleeps, far above the 5 s limits (which are well above what
// a healthy stand-in takes on a loaded machine).
constexpr milliseconds kAnswerBound{30000};

class HungWsl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin.path());
    // The calls matching $HUNG_CALL hang (with $HUNG_WORD, only runs of a stored script, root's
    // or the default user's, that holds it); the stand-in answers the rest.
    testing::write_file(bin / "wsl.exe",
                        "#!/bin/sh\n"
                        "case \"$*\" in\n"
                        "  $HUNG_CALL)\n"
                        "    if [ -z \"${HUNG_WORD:-}\" ] || grep -qs \"$HUNG_WORD\" \"$PELK_WSL_ROOT_LOG.script\" "
                        "\"$PELK_WSL_HOME/.pelk-builder-env.sh\"; then\n"
                        "      exec hung-tree\n"
                        "    fi ;;\n"
                        "esac\n"
                        "exec '" PELK_STANDINS_DIR "/wsl.exe' \"$@\"\n");
    std::filesystem::permissions(bin / "wsl.exe", std::filesystem::perms::owner_all);
    // A fresh set-up's Ubuntu launcher, which registers the distribution in the list file.
    std::filesystem::create_symlink(std::filesystem::path(PELK_STANDINS_DIR) / "ubuntu-launcher", bin / "ubuntu2404.exe");
    testing::write_file(linux_side / "answers/apt-get", "0\nAPT-DONE\n");
    engine::testing::write_stored_zip(pi_zip, {{"pi/image/build.sh", "echo\n"}, {"pi/image/stage-app/x", "x"}});
  }
  // With fresh, Ubuntu-24.04 is not installed yet: the set-up installs it.
  std::vector<std::pair<std::string, std::string>> env(const std::string& hung_call, const std::string& hung_word = "",
                                                       const std::string& printed = "", bool fresh = false) {
    auto vars = box.env(bin.path().string() + ":" + testing::standin_path());
    vars.insert(vars.end(), {{"HUNG_CALL", hung_call},
                             {"HUNG_WORD", hung_word},
                             {"HUNG_PRINT", printed},
                             {"HUNG_TREE", tree.string()},
                             {"PELK_HARNESS_PROBE_SECS", probe_secs},
                             // Nothing listens there: the package indexes are simply not reached.
                             {"PELK_HARNESS_NODE_BASE", "http://127.0.0.1:9"},
                             {"PELK_HARNESS_NPM_BASE", "http://127.0.0.1:9"},
                             {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
                             {"PELK_WSL_HOME", (linux_side / "home").string()},
                             {"PELK_WSL_PATH", testing::standin_linux_path()},
                             {"PELK_WSL_ROOT_LOG", (linux_side / "root.log").string()},
                             {"PELK_WSL_ROOT_ANSWERS", (linux_side / "answers").string()}});
    if (fresh) {
      testing::write_file(linux_side / "distros", "");
      vars.insert(vars.end(), {{"PELK_WSL_DISTROS_FILE", (linux_side / "distros").string()},
                               {"PELK_LAUNCHER_ADDS", "Ubuntu-24.04"}});
    }
    return vars;
  }
  // The limits of the looks; "300": none of them ends a look within the tests' bounds.
  std::string probe_secs = "5";
  testing::Sandbox box;
  TempDir bin, linux_side;
  std::filesystem::path tree = box.dir / "tree";
  std::filesystem::path pi_zip = box.dir / "pi-1.0.0.zip";
};

// The hung wsl.exe and its child, once it has written both down (the file may exist a moment
// before its lines do); empty when that does not come within the bound.
std::vector<testing::TreeProcess> hung_tree(const std::filesystem::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerBound;
  for (;;) {
    auto tree = testing::wait_for_tree(file, kAnswerBound);
    if (tree.size() >= 2 || std::chrono::steady_clock::now() >= deadline) return tree;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// Sends call 1, a command whose look into WSL hangs and has no limit, and answers the hung tree
// once it is there; ending it is the caller's.
std::vector<testing::TreeProcess> held_by(testing::HarnessSession& harness, const std::string& cmd,
                                          const std::filesystem::path& file) {
  harness.send(testing::call(1, cmd));
  return hung_tree(file);
}

void end_all(const std::vector<testing::TreeProcess>& processes) {
  for (const auto& p : testing::still_there(processes)) ::kill(p.pid, SIGKILL);
}

// What each case looks at in the answer: of the tools check, its "apt" row; of a drop, the
// status of this PC it answers.
std::string looked_at(const std::string& cmd, const json::Value& value) {
  if (cmd == "drop_files") return value.find("needsSetup") ? json::write_compact(*value.find("needsSetup")) : "no status";
  if (cmd != "tools_check") return json::write_compact(value);
  for (const auto& row : value.as_array())
    if (row.find("id")->as_string() == "apt") return json::write_compact(row);
  return "no apt row";
}

// The set-up's log lines printed so far.
std::vector<std::string> set_up_log(testing::HarnessSession& harness) {
  std::vector<std::string> lines;
  for (const auto& payload : harness.printed_events("pi-setup-log")) lines.push_back(payload.as_string());
  return lines;
}

// What a command answered: its value, or its error.
std::string answered(const std::string& cmd, const json::Value& answer) {
  if (const json::Value* error = answer.find("error")) return error->as_string();
  return looked_at(cmd, *answer.find("value"));
}

const std::string kAptUnreached =
    R"x({"id":"apt","name":"Linux packages (Ubuntu-24.04)","installed":null,"latest":null,"status":"unknown",)x"
    R"x("note":"Could not reach Linux"})x";

const std::string kAptBusy =
    R"x({"id":"apt","name":"Linux packages (Ubuntu-24.04)","installed":null,"latest":null,"status":"unknown",)x"
    R"x("note":"Busy with another task in Linux; check again later"})x";

// A status of this PC whose WSL did not answer: nothing missing, nothing to install.
std::string unreached_env(bool listed) {
  return std::string(R"({"distroName":"Ubuntu-24.04","wsl":true,"distro":)") + (listed ? "true" : "false") +
         R"(,"docker":"unknown","missingTools":[],"missing":[],"ready":false,"unreachable":true})";
}

// A status of this PC whose look waited in vain for another of the program's looks.
const std::string kBusyEnv =
    R"({"distroName":"Ubuntu-24.04","wsl":true,"distro":true,"docker":"unknown","missingTools":[],"missing":[],)"
    R"("ready":false,"busy":true})";

const std::string kAdvice =
    " Restart it by running wsl --shutdown in a Command Prompt, or restart the PC, then check again.";
const std::string kAlready = "Linux is already installed.";
const std::string kTools =
    "Installing git, Go, unzip, Docker and Raspberry Pi emulation in Linux (a few minutes; needs internet)...";
const std::string kChecking = "Checking everything...";
const std::string kFreshInstall[] = {
    "Installing Windows' Linux support (WSL) and Ubuntu. Windows will ask for administrator approval: click Yes.",
    "Setting up Ubuntu (no questions will be asked)...", "Creating the build user and turning on systemd..."};

TEST_F(HungWsl, EachLookAnswersAsLinuxUnreachedAndLeavesNothingRunning) {
  struct Case {
    const char* what;
    const char* cmd;
    std::string hung_call, hung_word, printed, answer;
    std::string args = "{}";
  } cases[] = {
      {"the list of distributions", "tools_check", "-l*", "", "", kAptUnreached},
      // A count printed by a run stopped at its limit is no count apt-get finished.
      {"the apt count", "tools_check", "*-u root --exec bash -c bash*", "UPGRADABLE", "UPGRADABLE:3", kAptUnreached},
      {"the list for the Pi check", "pi_check", "-l*", "", "", unreached_env(false)},
      {"the Pi check's probe", "pi_check", "*--exec bash -c bash*", "", "DOCKER:ok", unreached_env(true)},
      {"the list for a drop's Pi check", "drop_files", "-l*", "", "", unreached_env(false),
       R"({"project":"Pi","paths":[)" + json::quoted(pi_zip.string()) + "]}"},
      {"the cache's size", "pi_cache_info", "*--exec bash -c bash*", "", "CACHE:yes",
       R"({"present":false,"bytes":null,"unreachable":true})"},
      // Clearing runs as long as it takes, but storing its script does not.
      {"storing the cache's clear", "pi_cache_clear", "*--exec*", "", "",
       "Linux (Ubuntu-24.04) did not answer, so the cache was not cleared." + kAdvice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(tree);
    testing::HarnessSession harness(PELK_HARNESS, env(c.hung_call, c.hung_word, c.printed));
    ASSERT_EQ(harness.error(), "");
    harness.send(testing::call(1, c.cmd, c.args));
    auto answer = harness.answer(1, kAnswerBound);
    ASSERT_TRUE(answer) << "no answer";
    EXPECT_EQ(answered(c.cmd, *answer), c.answer);
    auto hung = testing::wait_for_tree(tree, milliseconds(0));
    EXPECT_EQ(hung.size(), 2u) << "the hung wsl.exe was not asked";
    EXPECT_EQ(testing::describe(testing::still_there(hung)), "none");
    EXPECT_TRUE(harness.ends_once_input_closes(kAnswerBound));
  }
}

// The apt count holds root's script file while it runs; once its limit has stopped it, a
// Pi set-up that was waiting for the file goes on.
TEST_F(HungWsl, TheRootScriptFileIsFreeAgainForTheSetUp) {
  testing::HarnessSession harness(PELK_HARNESS, env("*-u root --exec bash -c bash*", "UPGRADABLE"));
  ASSERT_EQ(harness.error(), "");
  harness.send(testing::call(1, "tools_check"));
  ASSERT_EQ(hung_tree(tree).size(), 2u) << "the apt count never started";
  harness.send(testing::call(2, "pi_install"));
  auto checked = harness.answer(1, kAnswerBound);
  ASSERT_TRUE(checked && checked->find("value")) << "the check did not answer";
  auto set_up = harness.answer(2, kAnswerBound);
  ASSERT_TRUE(set_up && set_up->find("value")) << "the set-up did not answer";
  EXPECT_TRUE(set_up->find("value")->find("ok")->as_bool()) << json::write_compact(*set_up);
  EXPECT_NE(testing::read_file(linux_side / "root.log.scripts").find("apt-get install -y git golang-go"),
            std::string::npos);
}

// The set-up's own looks into WSL end within their limits too, and storing a script always
// has one. A hung question for the default user, a hung store (also of the apt run's script,
// which itself runs as long as it takes) and a hung run of the build user's script stop the
// set-up there: nothing more is installed, no further check waits, and it answers that Linux
// did not answer. A hung stop of the distribution counts as done, a hung final check is said to
// be one, and a hung list installs nothing. Only its installers run as long as they take.
TEST_F(HungWsl, TheSetUpsLooksIntoWslEndWithinTheirLimits) {
  const std::string stopped = "Linux (Ubuntu-24.04) did not answer, so the set-up stopped and installed nothing more." + kAdvice;
  const std::vector<std::string> fresh(std::begin(kFreshInstall), std::end(kFreshInstall));
  struct Case {
    const char* what;
    std::string hung_call, hung_word;
    bool fresh;
    std::size_t hung_trees;
    bool ok, restart;
    std::string message;
    std::vector<std::string> log;
    const char* stored_as_root;  // in the root scripts stored; nothing stored as root without
    std::string env;             // what the answer says of this PC; not looked at when empty
  } cases[] = {
      {"every look inside Linux", "*--exec*", "", false, 1, false, true, stopped, {kAlready}, nullptr,
       unreached_env(true)},
      {"the default user's runs", "-d Ubuntu-24.04 --exec bash -c bash*", "", false, 1, false, true, stopped,
       {kAlready}, nullptr, unreached_env(true)},
      {"storing root's tools script", "*-u root --exec bash -c cat*", "", false, 1, false, true, stopped,
       {kAlready, kTools}, nullptr, unreached_env(true)},
      {"storing the build user's script", "*-u root --exec bash -c cat*", "", true, 1, false, true, stopped, fresh,
       nullptr, unreached_env(true)},
      {"the build user's script", "*-u root --exec bash -c bash*", "", true, 1, false, true, stopped, fresh,
       "useradd -m -s /bin/bash -G sudo builder", unreached_env(true)},
      {"the final check", "-d Ubuntu-24.04 --exec bash -c bash*", "DOCKER:", false, 1, false, true,
       "The set-up ran to its end, but Linux (Ubuntu-24.04) did not answer the final check." + kAdvice,
       {kAlready, kTools, "APT-DONE", kChecking}, "usermod -aG docker 'ann'", unreached_env(true)},
      {"stopping the distribution", "--terminate*", "", false, 1, true, false,
       "Everything is installed. You can build Pi images now.", {kAlready, kTools, "APT-DONE", kChecking},
       "usermod -aG docker 'ann'", ""},
      // The set-up's list and the check its answer carries.
      {"the list", "-l*", "", false, 2, false, true, "Linux (Ubuntu-24.04) did not answer, so nothing was installed." + kAdvice,
       {}, nullptr, unreached_env(false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(tree);
    std::filesystem::remove(linux_side / "root.log.script");
    std::filesystem::remove(linux_side / "root.log.scripts");
    testing::HarnessSession harness(PELK_HARNESS, env(c.hung_call, c.hung_word, "", c.fresh));
    ASSERT_EQ(harness.error(), "");
    harness.send(testing::call(1, "pi_install"));
    auto set_up = harness.answer(1, kAnswerBound);
    ASSERT_TRUE(set_up && set_up->find("value")) << "the set-up did not answer";
    const json::Value& result = *set_up->find("value");
    EXPECT_EQ(result.find("ok")->as_bool(), c.ok) << json::write_compact(result);
    EXPECT_EQ(result.find("restartNeeded")->as_bool(), c.restart);
    EXPECT_EQ(result.find("message")->as_string(), c.message);
    if (!c.env.empty()) {
      EXPECT_EQ(json::write_compact(*result.find("env")), c.env);
    }
    // Sent only where Linux did not answer.
    const json::Value* unreachable = result.find("env")->find("unreachable");
    EXPECT_EQ(unreachable && unreachable->as_bool(), !c.ok);
    EXPECT_EQ(set_up_log(harness), c.log);
    if (c.stored_as_root)
      EXPECT_NE(testing::read_file(linux_side / "root.log.scripts").find(c.stored_as_root), std::string::npos);
    else
      EXPECT_FALSE(std::filesystem::exists(linux_side / "root.log.scripts"));
    auto hung = testing::wait_for_tree(tree, milliseconds(0));
    EXPECT_EQ(hung.size(), 2 * c.hung_trees) << "the hung wsl.exe was not asked";
    EXPECT_EQ(testing::describe(testing::still_there(hung)), "none");
    EXPECT_TRUE(harness.ends_once_input_closes(kAnswerBound));
  }
}

// A long root run of the set-up, without a limit, holds root's script file; the apt count does
// not wait for it, and says Linux is busy with another task rather than out of reach.
TEST_F(HungWsl, TheAptCountWaitsForRootsScriptFileOnlyWithinItsLimit) {
  testing::HarnessSession harness(PELK_HARNESS, env("*-u root --exec bash -c bash*", "golang-go"));
  ASSERT_EQ(harness.error(), "");
  auto set_up = held_by(harness, "pi_install", tree);
  ASSERT_EQ(set_up.size(), 2u) << "the set-up's root script never started";
  harness.send(testing::call(2, "tools_check"));
  auto checked = harness.answer(2, kAnswerBound);
  EXPECT_TRUE(checked && checked->find("value")) << "the check did not answer";
  if (checked && checked->find("value")) {
    EXPECT_EQ(looked_at("tools_check", *checked->find("value")), kAptBusy);
  }
  end_all(set_up);
}

// A clear of the cache (which runs as long as it takes) holds the default user's script file.
// The looks with limits do not wait for it, since it may hold the file far past them: they
// answer at once (the limits here are far longer than the tests' bounds) that the program is
// busy with another task in Linux: never that Linux did not answer, never advice to shut it
// down. The set-up then stops before it installs anything.
TEST_F(HungWsl, LooksThatWaitForTheProgramsOwnLookSayItIsBusy) {
  probe_secs = "300";
  testing::HarnessSession harness(PELK_HARNESS, env("-d Ubuntu-24.04 --exec bash -c bash*", "CLEARED"));
  ASSERT_EQ(harness.error(), "");
  auto clear = held_by(harness, "pi_cache_clear", tree);
  ASSERT_EQ(clear.size(), 2u) << "the clear never started";
  struct Case {
    const char* cmd;
    std::string args, answer;
  } cases[] = {
      {"pi_check", "{}", kBusyEnv},
      {"pi_cache_info", "{}", R"({"present":false,"bytes":null,"busy":true})"},
      {"drop_files", R"({"project":"Pi","paths":[)" + json::quoted(pi_zip.string()) + "]}", kBusyEnv},
      {"pi_install", "{}",
       R"({"ok":false,"restartNeeded":false,"message":"Pelk Builder is still busy with another task in Linux )"
       R"((Ubuntu-24.04), so the set-up stopped and installed nothing more. Try again once that task has ended.",)"
       R"("env":)" + kBusyEnv + "}"},
  };
  // One at a time: a drop holds the build slot while it looks, so a set-up sent beside it
  // would be told to wait for the build instead.
  long long id = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    harness.send(testing::call(id, c.cmd, c.args));
    auto answer = harness.answer(id++, kAnswerBound);
    EXPECT_TRUE(answer) << "no answer";
    if (answer) {
      EXPECT_EQ(answered(c.cmd, *answer), c.answer);
    }
  }
  EXPECT_EQ(set_up_log(harness), std::vector<std::string>{kAlready});
  EXPECT_FALSE(std::filesystem::exists(linux_side / "root.log.scripts"));
  end_all(clear);
  EXPECT_TRUE(harness.answer(1, kAnswerBound)) << "the clear did not answer";
  EXPECT_TRUE(harness.ends_once_input_closes(kAnswerBound));
}

// The harness's input ends (its quit) while its looks wait for a Linux that does not answer,
// with limits far longer than the tests' bounds: every look with a limit ends at once with
// everything it started, also one waiting for another look's script file, each call is still
// answered, and the harness ends.
TEST_F(HungWsl, TheQuitEndsEveryLookWithALimitAtOnce) {
  probe_secs = "300";
  const std::string drop = R"({"project":"Pi","paths":[)" + json::quoted(pi_zip.string()) + "]}";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> calls;  // command and arguments
    std::string hung_call, hung_word;
    std::vector<std::string> hung_tools;  // version commands that hang too
    std::size_t hung_commands;
  } cases[] = {
      {"the cache's size", {{"pi_cache_info", "{}"}}, "*--exec bash -c bash*", "", {}, 1},
      {"the Pi check", {{"pi_check", "{}"}}, "*--exec bash -c bash*", "", {}, 1},
      {"a drop's Pi check", {{"drop_files", drop}}, "*--exec bash -c bash*", "", {}, 1},
      {"the tools check", {{"tools_check", "{}"}}, "*-u root --exec bash -c bash*", "UPGRADABLE", {"node"}, 2},
      {"a look waiting for another's script file",
       {{"pi_cache_info", "{}"}, {"pi_check", "{}"}},
       "*--exec bash -c bash*",
       "",
       {},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(tree);
    for (const auto& tool : c.hung_tools)
      std::filesystem::create_symlink(std::filesystem::path(PELK_STANDINS_DIR) / "hung-tree", bin / tool);
    {
      testing::HarnessSession harness(PELK_HARNESS, env(c.hung_call, c.hung_word));
      ASSERT_EQ(harness.error(), "");
      long long id = 0;
      for (const auto& [cmd, args] : c.calls) harness.send(testing::call(++id, cmd, args));
      std::vector<testing::TreeProcess> hung;
      const auto deadline = std::chrono::steady_clock::now() + kAnswerBound;
      while (hung.size() < 2 * c.hung_commands && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
        hung = testing::wait_for_tree(tree, milliseconds(0));
      }
      ASSERT_EQ(hung.size(), 2 * c.hung_commands) << "the hung commands never started";
      EXPECT_TRUE(harness.ends_once_input_closes(kAnswerBound)) << "the harness waited for its looks";
      for (long long n = 1; n <= id; ++n) EXPECT_TRUE(harness.answer(n, kAnswerBound)) << "call " << n;
      EXPECT_EQ(testing::describe(testing::still_there(hung)), "none");
      end_all(hung);
    }
    for (const auto& tool : c.hung_tools) std::filesystem::remove(bin / tool);
  }
}

}  // namespace
}  // namespace pelk
