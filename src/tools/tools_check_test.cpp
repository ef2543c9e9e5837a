#include "tools/tools_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/loopback_server.h"
#include "support/test_support.h"

namespace pelk {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The Windows behaviour, run here: every tool through the cmd stand-in, Python as "py".
class WindowsToolsCheck : public ::testing::Test {
 protected:
  // A PATH folder holding only the named stand-ins.
  void provide(std::initializer_list<const char*> names) {
    for (const char* n : names)
      std::filesystem::create_symlink(std::filesystem::path(PELK_STANDINS_DIR) / n, bin / n);
  }
  std::vector<std::string> statuses() {
    ServiceAddresses services;
    // Both indexes are served by the same loopback server.
    services.node_base = services.npm_base = server.http_base();
    std::vector<std::string> out;
    // Each row is flattened to "id installed latest status", with "-" for an absent version.
    for (const auto& r : tools_check_task("Ubuntu-24.04", windows_tools(), services))
      out.push_back(r.id + " " + r.installed.value_or("-") + " " + r.latest.value_or("-") + " " + r.status);
    return out;
  }
  testing::LoopbackServer server;
  TempDir bin, record;
  ScopedEnv env{{{"PATH", bin.path().string() + ":" + PELK_STANDINS_DIR + "/../standin-tools"},
                 {"PELK_WSL_DISTROS", ""},
                 {"JAVA_HOME", ""},
                 {"STANDIN_DIR", record.path().string()}}};
};

TEST_F(WindowsToolsCheck, EveryToolGoesThroughCmd) {
  server.route("/dist/index.json", 200, R"([{"version":"v20.11.1","lts":"Iron"}])");
  server.route("/npm/latest", 200, R"({"version":"10.2.4"})");
  // No rustup is provided, so rustup check gives no answer, rust's latest stays absent, and the
  // status is "unknown".
  provide({"cmd", "node", "npm", "rustc", "java", "docker", "wsl.exe"});
  std::filesystem::create_symlink(std::filesystem::path(PELK_STANDINS_DIR) / "python3-standin", bin / "py");
  EXPECT_EQ(statuses(), (std::vector<std::string>{"node 20.11.1 20.11.1 ok", "npm 10.2.4 10.2.4 ok",
                                                  "rust 1.76.0 - unknown",  // cmd cannot find rustup
                                                  "python 3.11.2 - info", "java 17.0.9 - info",
                                                  "docker 24.0.7 - info"}));
  // The probes run side by side: each went through cmd, in whatever order they started.
  std::vector<std::string> calls;
  std::istringstream log(testing::read_file(record / "log"));
  for (std::string line; std::getline(log, line);) calls.push_back(line);
  // The log is sorted because the probes run on separate threads and start in any order.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"cmd\t/C\tdocker\t--version", "cmd\t/C\tjava\t-version",
                                             "cmd\t/C\tnode\t--version", "cmd\t/C\tnpm\t--version",
                                             "cmd\t/C\tpy\t--version", "cmd\t/C\trustc\t--version",
                                             "cmd\t/C\trustup\tcheck"}));
}

TEST_F(WindowsToolsCheck, ToolsCmdCannotFindAreMissing) {
  provide({"cmd"});
  // Each version command gets no answer through cmd, so installed is absent and every row reads
  // "missing"; no apt row appears without a listed distribution.
  EXPECT_EQ(statuses(), (std::vector<std::string>{"node - - missing", "npm - - missing", "rust - - missing",
                                                  "python - - missing", "java - - missing",
                                                  "docker - - missing"}));
}

// JAVA_HOME's java is an executable started as the local build starts it, not through cmd.
TEST_F(WindowsToolsCheck, JavaHomesJavaIsStartedItself) {
  provide({"cmd", "java"});
  TempDir jdk;
  std::filesystem::create_directories(jdk / "bin");
  // The fake java prints its version line to standard error, which the capture keeps.
  testing::write_file(jdk / "bin/java", "#!/bin/sh\necho 'openjdk version \"17.0.15\" 2025-04-15' >&2\n");
  std::filesystem::permissions(jdk / "bin/java", std::filesystem::perms::owner_all);
  ScopedEnv home{{{"JAVA_HOME", jdk.path().string()}}};
  auto rows = statuses();
  // There are six rows without apt, with Java at index 4 after node, npm, rust and python.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[4], "java 17.0.15 - info");
  // No "java" appears in the log because JAVA_HOME's java was started directly, not through cmd.
  EXPECT_EQ(testing::read_file(record / "log").find("java"), std::string::npos);
}

}  // namespace
}  // namespace pelk
