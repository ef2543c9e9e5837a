// The developer tools update through the harness: results, messages and every "tools-log"
// line in order, with stand-in installers that record what they were asked and install nothing.
#include <gtest/gtest.h>

#include "support/harness_session.h"
#include "support/test_support.h"
#include "support/tree_census.h"

namespace pelk {
namespace {

using testing::TempDir;

const std::string kWingetMissing =
    "winget (Windows Package Manager) was not found. Install or update \"App Installer\" from the Microsoft "
    "Store, or update this tool by hand";

class ToolsUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(answers.path());
    std::filesystem::create_directories(bin.path());
  }
  // A PATH folder holding only the named stand-ins, and the harmless tools.
  std::string path_with(std::initializer_list<const char*> names) {
    for (const char* n : names)
      std::filesystem::create_symlink(std::filesystem::path(PELK_STANDINS_DIR) / n, bin / n);
    return bin.path().string() + ":" + PELK_STANDINS_DIR + "/../standin-tools";
  }
  std::string all_tools() { return path_with({"node", "npm", "rustup", "winget", "wsl.exe"}); }
  // Runs tools_update with ids (a JSON list); answers the value or the error, and the log lines.
  std::pair<std::string, std::vector<std::string>> update(const std::string& ids, const std::string& path,
                                                          std::vector<std::pair<std::string, std::string>> env = {}) {
    env.insert(env.end(), {{"PELK_WSL_ROOT_ANSWERS", answers.path().string()},
                           {"PELK_WSL_ROOT_LOG", (record / "root").string()},
                           {"STANDIN_DIR", record.path().string()}});
    auto run = testing::run_harness(box, {testing::call(1, "tools_update", "{\"ids\":" + ids + "}")}, path, env);
    const json::Value& a = run.answer(1);
    std::string answer = a.find("value") ? json::write_compact(*a.find("value")) : a.find("error")->as_string();
    std::vector<std::string> lines;
    for (const auto& e : run.events) {
      EXPECT_EQ(e.find("event")->as_string(), "tools-log");
      lines.push_back(e.find("payload")->as_string());
    }
    return {answer, lines};
  }
  std::string installer_log() { return testing::read_file(record / "log"); }
  testing::Sandbox box;
  TempDir answers, record, bin;
};

std::string result(const std::string& id, const std::string& name, bool ok, const std::string& message) {
  return "{\"id\":\"" + id + "\",\"name\":" + json::quoted(name) + ",\"ok\":" + (ok ? "true" : "false") +
         ",\"message\":" + json::quoted(message) + "}";
}

TEST_F(ToolsUpdate, RowsInTheirOwnOrderWithEveryLogLine) {
  testing::write_file(answers / "APTDONE", "0\nReading package lists...\nAPTDONE\n");
  auto [answer, lines] = update(R"(["apt","npm","python","node","npm","rust"])", all_tools());
  EXPECT_EQ(answer, "[" + result("node", "Node.js (LTS)", true, "Updated") + "," +
                        result("rust", "Rust (stable)", true, "Updated") + "," + result("npm", "npm", true, "Updated") +
                        "," + result("apt", "Linux packages", true, "Updated") + "]");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "===== Node.js (LTS) =====",
                       "Found Node.js LTS [OpenJS.NodeJS.LTS] Version 20.12.0",
                       "  ██████████  100%",
                       "Successfully installed",
                       "Node.js (LTS): done",
                       "===== Rust (stable) =====",
                       "info: syncing channel updates for 'stable-x86_64-unknown-linux-gnu'",
                       "  stable-x86_64-unknown-linux-gnu unchanged - rustc 1.76.0",
                       "Rust (stable): done",
                       "===== npm =====",
                       "changed 1 package in 2s",
                       "npm notice updated",
                       "npm: done",
                       "===== Linux packages =====",
                       "Reading package lists...",
                       "APTDONE",
                       "Linux packages: done",
                   }));
  EXPECT_EQ(installer_log(),
            "winget\tupgrade\t--id\tOpenJS.NodeJS.LTS\t-e\t--silent\t--accept-source-agreements\t"
            "--accept-package-agreements\n"
            "rustup\tupdate\tstable\n"
            "npm\tinstall\t-g\tnpm@latest\n");
  EXPECT_EQ(testing::read_file(record / "root.script"),
            "export DEBIAN_FRONTEND=noninteractive\n"
            "apt-get update && apt-get -y -o Dpkg::Options::=--force-confold upgrade && echo APTDONE\n");
}

TEST_F(ToolsUpdate, WithoutNodeTheVerbIsInstall) {
  auto [answer, lines] = update(R"(["node"])", all_tools(), {{"PELK_NODE_EXIT", "1"}, {"PELK_WINGET_EXIT", "3"}});
  EXPECT_EQ(answer, "[" + result("node", "Node.js (LTS)", false, "winget stopped with code 3") + "]");
  EXPECT_EQ(lines.back(), "Node.js (LTS): FAILED - winget stopped with code 3");
  EXPECT_EQ(installer_log().substr(0, 15), "winget\tinstall\t");
}

TEST_F(ToolsUpdate, MissingProgramsAndFailingInstallers) {
  // This build has no winget; npm is missing too; rustup fails.
  auto [answer, lines] =
      update(R"(["node","rust","npm"])", path_with({"node", "rustup"}), {{"PELK_RUSTUP_UPDATE_EXIT", "2"}});
  EXPECT_EQ(answer, "[" + result("node", "Node.js (LTS)", false, kWingetMissing) + "," +
                        result("rust", "Rust (stable)", false, "rustup stopped with code 2") + "," +
                        result("npm", "npm", false, "could not run npm: No such file or directory (os error 2)") +
                        "]");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "===== Node.js (LTS) =====",
                       "Node.js (LTS): FAILED - " + kWingetMissing,
                       "===== Rust (stable) =====",
                       "info: syncing channel updates for 'stable-x86_64-unknown-linux-gnu'",
                       "  stable-x86_64-unknown-linux-gnu unchanged - rustc 1.76.0",
                       "Rust (stable): FAILED - rustup stopped with code 2",
                       "===== npm =====",
                       "npm: FAILED - could not run npm: No such file or directory (os error 2)",
                   }));
}

TEST_F(ToolsUpdate, TheAptMarkerDecides) {
  struct Case {
    const char* what;
    std::string answer_file;  // first line the exit code, then the output
    std::string distros, message;
  } cases[] = {
      {"marker with a failing code", "100\nE: some warning\nAPTDONE\n", "Ubuntu-24.04", "Updated"},
      {"marker with white space", "0\n  APTDONE \r\n", "Ubuntu-24.04", "Updated"},
      {"no marker, code 0", "0\nDone\n", "Ubuntu-24.04", "apt stopped with code 0"},
      {"the set-up's marker does not count", "0\nAPT-DONE\n", "Ubuntu-24.04", "apt stopped with code 0"},
      {"no marker, code 100", "100\nE: broken\n", "Ubuntu-24.04", "apt stopped with code 100"},
      {"distribution not installed", "0\nAPTDONE\n", "Debian", "could not reach Linux (exit code 255)"},
  };
  std::string path = all_tools();
  for (const auto& c : cases) {
    testing::write_file(answers / "force-confold", c.answer_file);
    auto [answer, lines] = update(R"(["apt"])", path, {{"PELK_WSL_DISTROS", c.distros}});
    EXPECT_EQ(answer, "[" + result("apt", "Linux packages", c.message == "Updated", c.message) + "]") << c.what;
    EXPECT_EQ(lines.back(), c.message == "Updated" ? "Linux packages: done" : "Linux packages: FAILED - " + c.message)
        << c.what;
  }
}

TEST_F(ToolsUpdate, ABadDistributionNameLeavesTheOtherTools) {
  testing::write_file(box.settings_file(), R"({"wslDistro":"Ubuntu;reboot"})");
  auto [answer, lines] = update(R"(["apt","npm"])", all_tools());
  EXPECT_EQ(answer, "[" + result("npm", "npm", true, "Updated") + "," +
                        result("apt", "Linux packages", false, "Bad Linux name") + "]");
  EXPECT_EQ(lines.back(), "Linux packages: FAILED - Bad Linux name");
  EXPECT_FALSE(std::filesystem::exists(record / "root")) << "nothing ran in WSL";
}

TEST_F(ToolsUpdate, NothingToWorkOnAndBadArguments) {
  std::string path = all_tools();
  for (const char* ids : {"[]", R"(["python","docker","Node"])"}) {
    auto [answer, lines] = update(ids, path);
    EXPECT_EQ(answer, "[]") << ids;
    EXPECT_TRUE(lines.empty()) << ids;
  }
  EXPECT_EQ(installer_log(), "") << "only the version probe ran";
  auto run = testing::run_harness(box, {testing::call(1, "tools_update"), testing::call(2, "tools_update", R"({"ids":"node"})")},
                                  path);
  EXPECT_EQ(run.answer(1).find("error")->as_string(),
            "invalid args `ids` for command `tools_update`: command tools_update missing required key ids");
  EXPECT_EQ(run.answer(2).find("error")->as_string().rfind("invalid args `ids` for command `tools_update`: ", 0), 0u);
}

// The version commands asked before winget runs end within their limit: a hung one counts as
// not found, and nothing of it is left running.
TEST_F(ToolsUpdate, AHungVersionCommandIsGivenUp) {
  const std::string hung_winget_version = "#!/bin/sh\n[ \"$1\" = --version ] && exec hung-tree\nexec '" +
                                          std::string(PELK_STANDINS_DIR) + "/winget' \"$@\"\n";
  struct Case {
    const char* what;
    bool node_hangs;
    std::string winget, answer, installed;
  } cases[] = {
      {"node --version", true, "", "[" + result("node", "Node.js (LTS)", true, "Updated") + "]",
       "winget\tinstall\t--id\tOpenJS.NodeJS.LTS\t-e\t--silent\t--accept-source-agreements\t"
       "--accept-package-agreements\n"},
      {"winget --version", false, hung_winget_version,
       "[" + result("node", "Node.js (LTS)", false, kWingetMissing) + "]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tools, seen;
    auto tree = seen / "tree";
    const char* node = c.node_hangs ? "hung-tree" : "node";
    std::filesystem::create_symlink(std::filesystem::path(PELK_STANDINS_DIR) / node, tools / "node");
    if (c.winget.empty()) {
      std::filesystem::create_symlink(std::filesystem::path(PELK_STANDINS_DIR) / "winget", tools / "winget");
    } else {
      testing::write_file(tools / "winget", c.winget);
      std::filesystem::permissions(tools / "winget", std::filesystem::perms::owner_all);
    }
    auto env = box.env(tools.path().string() + ":" + testing::standin_path());
    env.insert(env.end(), {{"PELK_HARNESS_PROBE_SECS", "5"},
                           {"HUNG_TREE", tree.string()},
                           {"STANDIN_DIR", seen.path().string()}});
    testing::HarnessSession harness(PELK_HARNESS, env);
    ASSERT_EQ(harness.error(), "");
    harness.send(testing::call(1, "tools_update", R"({"ids":["node"]})"));
    // Far below the 300 s the hung stand-in sleeps.
    auto answer = harness.answer(1, std::chrono::milliseconds(30000));
    ASSERT_TRUE(answer && answer->find("value")) << "no answer";
    EXPECT_EQ(json::write_compact(*answer->find("value")), c.answer);
    EXPECT_EQ(testing::read_file(seen / "log"), c.installed);
    auto hung = testing::wait_for_tree(tree, std::chrono::milliseconds(0));
    EXPECT_EQ(hung.size(), 2u);
    EXPECT_EQ(testing::describe(testing::still_there(hung)), "none");
  }
}

}  // namespace
}  // namespace pelk
