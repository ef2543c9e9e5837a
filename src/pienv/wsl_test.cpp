#include "pienv/wsl.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/service_addresses.h"
#include "support/test_support.h"

namespace pelk {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// As the apt runs and the cache's clear have them: the run takes as long as it takes.
const WslScriptLimits kWholeRun(ServiceAddresses().pi_check_limit, std::nullopt);
// A look that holds the script file far longer than any wait here.
const WslScriptLimits kLook(ServiceAddresses().pi_check_limit, std::chrono::seconds(300));

TEST(WslCommand, FormsTheCommandLine) {
  EXPECT_EQ(wsl_command("Ubuntu", false, {"bash", "-c", "x y"}).argv,
            (std::vector<std::string>{"wsl.exe", "-d", "Ubuntu", "--exec", "bash", "-c", "x y"}));
  EXPECT_EQ(wsl_command("my distro", true, {"bash", "-c", "z"}).argv,
            (std::vector<std::string>{"wsl.exe", "-d", "my distro", "-u", "root", "--exec", "bash", "-c", "z"}));
}

TEST(DistroNames, Validity) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"Ubuntu-24.04", true}, {"a.B-c_9", true},           {"", false},
      {std::string(40, 'a'), true}, {std::string(41, 'a'), false}, {"two words", false},
      {"Ubüntu", false},      {"x;rm", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_distro_name(c.name), c.valid) << c.name;
}

TEST(DistroNames, ListedIgnoresAsciiCaseOnly) {
  std::vector<std::string> list{"Ubuntu-24.04", "Debian"};
  EXPECT_TRUE(is_listed_distro(list, "ubuntu-24.04"));
  EXPECT_TRUE(is_listed_distro(list, "DEBIAN"));
  EXPECT_FALSE(is_listed_distro(list, "Ubuntu"));
  EXPECT_FALSE(is_listed_distro({}, "Debian"));
}

TEST(DistroNames, ConfiguredDistroIsTrimmedWithDefault) {
  AppState state;
  for (auto [stored, want] : {std::pair<std::string, std::string>{"  Debian \t", "Debian"},
                              {"   ", "Ubuntu-24.04"},
                              {"", "Ubuntu-24.04"}}) {
    state.settings.wslDistro = stored;
    EXPECT_EQ(configured_wsl_distro(state), want);
  }
}

TEST(WslStandIn, ListingDecodesUtf16) {
  ScopedEnv env({{"PATH", testing::standin_path()}, {"PELK_WSL_DISTROS", "Ubuntu-24.04\nDebian"}});
  auto list = list_wsl_distros(ServiceAddresses().wsl_list_limit);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<std::string>{"Ubuntu-24.04", "Debian"}));
}

TEST(WslStandIn, ListingWithoutWslIsNothing) {
  TempDir empty;
  ScopedEnv env({{"PATH", empty.path().string()}});
  EXPECT_FALSE(list_wsl_distros(ServiceAddresses().wsl_list_limit));
}

TEST(RunWslBash, StoresThenRunsAndAnswersTheScriptsCode) {
  TempDir home;
  ScopedEnv env({{"PATH", testing::standin_path()},
                 {"PELK_WSL_HOME", home.path().string()},
                 {"PELK_WSL_DISTROS", "Ubuntu-24.04"}});
  std::vector<std::string> lines;
  auto run = run_wsl_bash("Ubuntu-24.04", false, "echo \"it's $((1+2))\"\nexit 3\n",
                          [&](const std::string& l) { lines.push_back(l); }, kWholeRun);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run.value(), 3);
  EXPECT_EQ(lines, std::vector<std::string>{"it's 3"});
  EXPECT_EQ(testing::read_file(home / ".pelk-builder-env.sh"), "echo \"it's $((1+2))\"\nexit 3\n");
}

TEST(RunWslBash, ScriptsRunTogetherEachAnswerTheirOwnLines) {
  TempDir home;
  ScopedEnv env({{"PATH", testing::standin_path()},
                 {"PELK_WSL_HOME", home.path().string()},
                 {"PELK_WSL_DISTROS", "Ubuntu-24.04"}});
  // The second caller spells the name differently: it is the same distribution and file.
  auto run_many = [](std::string distro, std::string word, std::vector<std::string>& seen) {
    for (int i = 0; i < 8; ++i)
      (void)run_wsl_bash(distro, false, "sleep 0.01\necho " + word + "\n",
                         [&](const std::string& l) { seen.push_back(l); }, kWholeRun);
  };
  std::vector<std::string> first, second;
  std::thread a(run_many, "Ubuntu-24.04", "first", std::ref(first));
  std::thread b(run_many, "ubuntu-24.04", "second", std::ref(second));
  a.join();
  b.join();
  EXPECT_EQ(first, std::vector<std::string>(8, "first"));
  EXPECT_EQ(second, std::vector<std::string>(8, "second"));
}

// A long root run (an apt upgrade) played by the stand-in: root's runs wait while the hold
// file exists. Root's answers: "ALPHA" for the script that says alpha, "BETA" for beta.
class HeldRootRun : public ::testing::Test {
 protected:
  HeldRootRun()
      : env({{"PATH", testing::standin_path()},
             {"PELK_WSL_HOME", (dir / "home").string()},
             {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
             {"PELK_WSL_ROOT_LOG", root_log().string()},
             {"PELK_WSL_ROOT_HOLD", hold().string()},
             {"PELK_WSL_ROOT_ANSWERS", (dir / "answers").string()}}) {
    testing::write_file(hold(), "");
    testing::write_file(dir / "answers/alpha", "0\nALPHA\n");
    testing::write_file(dir / "answers/beta", "0\nBETA\n");
  }
  ~HeldRootRun() override { release(); }
  std::filesystem::path hold() const { return dir / "hold"; }
  std::filesystem::path root_log() const { return dir / "root.log"; }
  void release() { std::filesystem::remove(hold()); }
  // A run as root (not a store) has reached the stand-in. If none does, the hold goes, so a
  // failing test still ends.
  bool root_run_began() {
    for (int i = 0; i < 1000; ++i) {
      if (testing::read_file(root_log()).find("bash -c bash ") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    release();
    return false;
  }
  static std::future<std::vector<std::string>> run_async(std::string distro, bool as_root, std::string script,
                                                         WslScriptLimits limits = kWholeRun) {
    return std::async(std::launch::async, [=] {
      std::vector<std::string> lines;
      auto run = run_wsl_bash(distro, as_root, script, [&](const std::string& l) { lines.push_back(l); }, limits);
      if (!run) lines.push_back("error: " + run.error());
      return lines;
    });
  }
  TempDir dir;
  ScopedEnv env;
};

TEST_F(HeldRootRun, DefaultUserScriptsGoOnMeanwhile) {
  auto root = run_async("Ubuntu-24.04", true, "echo alpha\n");
  ASSERT_TRUE(root_run_began());
  auto user = run_async("ubuntu-24.04", false, "echo user\n");
  // Waiting for the root run would mean waiting for ever: the hold stays until this answers.
  bool answered = user.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  release();
  EXPECT_TRUE(answered) << "the default user's script waited for the root run";
  EXPECT_EQ(user.get(), std::vector<std::string>{"user"});
  EXPECT_EQ(root.get(), std::vector<std::string>{"ALPHA"});
}

TEST_F(HeldRootRun, RootScriptsOfOneDistroWaitForEachOther) {
  auto first = run_async("Ubuntu-24.04", true, "echo alpha\n");
  ASSERT_TRUE(root_run_began());
  // Spelled differently, the same distribution: the second script is not stored over the
  // first one's while that runs.
  auto second = run_async("UBUNTU-24.04", true, "echo beta\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(testing::read_file(dir / "root.log.scripts"), "echo alpha\n-----\n");
  release();
  EXPECT_EQ(first.get(), std::vector<std::string>{"ALPHA"});
  EXPECT_EQ(second.get(), std::vector<std::string>{"BETA"});
}

// A look (a run with a limit) that holds the script file: another waits for it only within
// its own limit, and then says the program's own look was in the way: it is not Linux that
// did not answer. It stored nothing over the running script.
TEST_F(HeldRootRun, ARunWithALimitWaitsForTheFileOnlyThatLongAndSaysItWasBusy) {
  auto first = run_async("Ubuntu-24.04", true, "echo alpha\n", kLook);
  ASSERT_TRUE(root_run_began());
  auto run = run_wsl_bash("Ubuntu-24.04", true, "echo beta\n", [](const std::string&) {},
                          WslScriptLimits(std::chrono::seconds(1), std::chrono::seconds(1)));
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), kWslScriptBusy);
  EXPECT_EQ(testing::read_file(dir / "root.log.scripts"), "echo alpha\n-----\n");
  release();
  EXPECT_EQ(first.get(), std::vector<std::string>{"ALPHA"});
}

// A run with a limit finds a run without one (an apt run) holding the script file: it is busy
// at once rather than after a limit the file could not come free in.
TEST_F(HeldRootRun, ARunWithALimitBehindOneWithoutIsBusyAtOnce) {
  auto apt = run_async("Ubuntu-24.04", true, "echo alpha\n");
  ASSERT_TRUE(root_run_began());
  auto look = run_async("Ubuntu-24.04", true, "echo beta\n", kLook);
  // The hold stays until the look answers; waiting for its turn would mean waiting its limit.
  bool answered = look.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  release();
  EXPECT_TRUE(answered) << "the look waited for the run without a limit";
  EXPECT_EQ(look.get(), std::vector<std::string>{std::string("error: ") + kWslScriptBusy});
  EXPECT_EQ(testing::read_file(dir / "root.log.scripts"), "echo alpha\n-----\n");
  EXPECT_EQ(apt.get(), std::vector<std::string>{"ALPHA"});
}

// A run that got the script file late from another look still has its whole limit: the wait
// for the program's other look does not count. Here it waits half its limit, then takes half
// of it again.
TEST(RunWslBash, ALimitCountsFromWhenTheScriptFileIsTheRunsOwn) {
  TempDir dir;
  ScopedEnv env({{"PATH", testing::standin_path()},
                 {"PELK_WSL_HOME", (dir / "home").string()},
                 {"PELK_WSL_DISTROS", "Ubuntu-24.04"}});
  const auto hold = dir / "hold";
  const auto began = dir / "began";
  testing::write_file(hold, "");
  auto holder = std::async(std::launch::async, [&] {
    return run_wsl_bash("Ubuntu-24.04", false,
                        "touch " + bash_quote(began.string()) + "\nwhile [ -e " + bash_quote(hold.string()) +
                            " ]; do sleep 0.02; done\n",
                        [](const std::string&) {}, kLook);
  });
  for (int i = 0; i < 1000 && !std::filesystem::exists(began); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!std::filesystem::exists(began)) std::filesystem::remove(hold);
  ASSERT_TRUE(std::filesystem::exists(began)) << "the holding run never began";

  const std::chrono::seconds limit(6);
  auto late = std::async(std::launch::async, [&] {
    std::vector<std::string> lines;
    auto run = run_wsl_bash("Ubuntu-24.04", false, "sleep 3\necho done\n",
                            [&](const std::string& l) { lines.push_back(l); }, WslScriptLimits(limit, limit));
    if (!run) lines.push_back("error: " + run.error());
    return lines;
  });
  std::this_thread::sleep_for(limit / 2);
  std::filesystem::remove(hold);
  EXPECT_TRUE(holder.get().ok());
  EXPECT_EQ(late.get(), std::vector<std::string>{"done"});
}

TEST(RunWslBash, UnknownDistroCannotBeReached) {
  ScopedEnv env({{"PATH", testing::standin_path()}, {"PELK_WSL_DISTROS", "Ubuntu-24.04"}});
  auto run = run_wsl_bash("Nope", false, "echo hi\n", [](const std::string&) {}, kWholeRun);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), "could not reach Linux (exit code 255)");
}

}  // namespace
}  // namespace pelk
