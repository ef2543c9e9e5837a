// A hung WSL through the harness: the commands that only look into Linux answer within their
// limits (all shortened by PELK_HARNESS_PROBE_SECS) that Linux did not answer, never that it
// is missing; nothing of the hung wsl.exe is left running, and the distribution's root script
// file is free again.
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
    // The calls matching $HUNG_CALL hang (with $HUNG_WORD, only runs of a stored root script
    // that holds it); the stand-in answers the rest.
    testing::write_file(bin / "wsl.exe",
                        "#!/bin/sh\n"
                        "case \"$*\" in\n"
                        "  $HUNG_CALL)\n"
                        "    if [ -z \"${HUNG_WORD:-}\" ] || grep -q \"$HUNG_WORD\" \"$PELK_WSL_ROOT_LOG.script\"; then\n"
                        "      exec hung-tree\n"
                        "    fi ;;\n"
                        "esac\n"
                        "exec '" PELK_STANDINS_DIR "/wsl.exe' \"$@\"\n");
    std::filesystem::permissions(bin / "wsl.exe", std::filesystem::perms::owner_all);
    testing::write_file(linux_side / "answers/apt-get", "0\nAPT-DONE\n");
    engine::testing::write_stored_zip(pi_zip, {{"pi/image/build.sh", "echo\n"}, {"pi/image/stage-app/x", "x"}});
  }
  std::vector<std::pair<std::string, std::string>> env(const std::string& hung_call, const std::string& hung_word = "",
                                                       const std::string& printed = "") {
    auto vars = box.env(bin.path().string() + ":" + testing::standin_path());
    vars.insert(vars.end(), {{"HUNG_CALL", hung_call},
                             {"HUNG_WORD", hung_word},
                             {"HUNG_PRINT", printed},
                             {"HUNG_TREE", tree.string()},
                             {"PELK_HARNESS_PROBE_SECS", "5"},
                             // Nothing listens there: the package indexes are simply not reached.
                             {"PELK_HARNESS_NODE_BASE", "http://127.0.0.1:9"},
                             {"PELK_HARNESS_NPM_BASE", "http://127.0.0.1:9"},
                             {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
                             {"PELK_WSL_HOME", (linux_side / "home").string()},
                             {"PELK_WSL_PATH", testing::standin_linux_path()},
                             {"PELK_WSL_ROOT_LOG", (linux_side / "root.log").string()},
                             {"PELK_WSL_ROOT_ANSWERS", (linux_side / "answers").string()}});
    return vars;
  }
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

// What each case looks at in the answer: of the tools check, its "apt" row; of a drop, the
// status of this PC it answers.
std::string looked_at(const std::string& cmd, const json::Value& value) {
  if (cmd == "drop_files") return value.find("needsSetup") ? json::write_compact(*value.find("needsSetup")) : "no status";
  if (cmd != "tools_check") return json::write_compact(value);
  for (const auto& row : value.as_array())
    if (row.find("id")->as_string() == "apt") return json::write_compact(row);
  return "no apt row";
}

const std::string kAptUnreached =
    R"x({"id":"apt","name":"Linux packages (Ubuntu-24.04)","installed":null,"latest":null,"status":"unknown",)x"
    R"x("note":"Could not reach Linux"})x";

// A status of this PC whose WSL did not answer: nothing missing, nothing to install.
std::string unreached_env(bool listed) {
  return std::string(R"({"distroName":"Ubuntu-24.04","wsl":true,"distro":)") + (listed ? "true" : "false") +
         R"(,"docker":"unknown","missingTools":[],"missing":[],"ready":false,"unreachable":true})";
}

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(tree);
    testing::HarnessSession harness(PELK_HARNESS, env(c.hung_call, c.hung_word, c.printed));
    ASSERT_EQ(harness.error(), "");
    harness.send(testing::call(1, c.cmd, c.args));
    auto answer = harness.answer(1, kAnswerBound);
    ASSERT_TRUE(answer && answer->find("value")) << "no answer";
    EXPECT_EQ(looked_at(c.cmd, *answer->find("value")), c.answer);
    auto hung = testing::wait_for_tree(tree, milliseconds(0));
    EXPECT_EQ(hung.size(), 2u) << "the hung wsl.exe was not asked";
    EXPECT_EQ(testing::describe(testing::still_there(hung)), "none");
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

// The set-up's own looks into WSL end within their limits too: a hung question for the
// default user counts as none (the build user is "builder"), a hung stop of the distribution
// as done, a hung final check is said to be one, and a hung list installs nothing. Only its
// installers run as long as they take.
TEST_F(HungWsl, TheSetUpsLooksIntoWslEndWithinTheirLimits) {
  const std::string advice =
      " Restart it by running wsl --shutdown in a Command Prompt, or restart the PC, then check again.";
  struct Case {
    const char* what;
    std::string hung_call;
    std::size_t hung_trees;
    bool ok, restart;
    std::string message;
    const char* installed_for;  // in the root script that installs the tools; nothing stored as root without
  } cases[] = {
      // The user's question and the final check, both runs as the default user.
      {"the default user", "-d Ubuntu-24.04 --exec bash -c bash*", 2, false, true,
       "The set-up ran to its end, but Linux (Ubuntu-24.04) did not answer the final check." + advice,
       "usermod -aG docker 'builder'"},
      {"stopping the distribution", "--terminate*", 1, true, false,
       "Everything is installed. You can build Pi images now.", "usermod -aG docker '"},
      // The set-up's list and the check its answer carries.
      {"the list", "-l*", 2, false, true, "Linux (Ubuntu-24.04) did not answer, so nothing was installed." + advice,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(tree);
    std::filesystem::remove(linux_side / "root.log.scripts");
    testing::HarnessSession harness(PELK_HARNESS, env(c.hung_call));
    ASSERT_EQ(harness.error(), "");
    harness.send(testing::call(1, "pi_install"));
    auto set_up = harness.answer(1, kAnswerBound);
    ASSERT_TRUE(set_up && set_up->find("value")) << "the set-up did not answer";
    const json::Value& result = *set_up->find("value");
    EXPECT_EQ(result.find("ok")->as_bool(), c.ok) << json::write_compact(result);
    EXPECT_EQ(result.find("restartNeeded")->as_bool(), c.restart);
    EXPECT_EQ(result.find("message")->as_string(), c.message);
    // Sent only where Linux did not answer.
    const json::Value* unreachable = result.find("env")->find("unreachable");
    EXPECT_EQ(unreachable && unreachable->as_bool(), !c.ok);
    if (c.installed_for)
      EXPECT_NE(testing::read_file(linux_side / "root.log.scripts").find(c.installed_for), std::string::npos);
    else
      EXPECT_FALSE(std::filesystem::exists(linux_side / "root.log.scripts"));
    auto hung = testing::wait_for_tree(tree, milliseconds(0));
    EXPECT_EQ(hung.size(), 2 * c.hung_trees) << "the hung wsl.exe was not asked";
    EXPECT_EQ(testing::describe(testing::still_there(hung)), "none");
  }
}

// A long root run of the set-up holds root's script file; the apt count waits for it only
// within its own limit.
TEST_F(HungWsl, TheAptCountWaitsForRootsScriptFileOnlyWithinItsLimit) {
  testing::HarnessSession harness(PELK_HARNESS, env("*-u root --exec bash -c bash*", "golang-go"));
  ASSERT_EQ(harness.error(), "");
  harness.send(testing::call(1, "pi_install"));
  auto set_up = hung_tree(tree);
  ASSERT_EQ(set_up.size(), 2u) << "the set-up's root script never started";
  harness.send(testing::call(2, "tools_check"));
  auto checked = harness.answer(2, kAnswerBound);
  ASSERT_TRUE(checked && checked->find("value")) << "the check did not answer";
  EXPECT_EQ(looked_at("tools_check", *checked->find("value")), kAptUnreached);
  // The set-up runs without a limit: its hung script is this test's to end.
  for (const auto& p : testing::still_there(set_up)) ::kill(p.pid, SIGKILL);
}

}  // namespace
}  // namespace pelk
