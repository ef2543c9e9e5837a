/*
 * Tests the Pi environment check: the MISSING: line parser, the probe's size, the JSON shape of
 * full, unreached and busy statuses, and check_pi_env itself. check_pi_env runs both with no WSL
 * on PATH and in a distribution whose PATH holds only scripts the fixture writes. Which of those
 * scripts exist decides the MISSING: and DOCKER: lines the probe prints.
 */
#include "pienv/pi_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace pelk {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(MissingToolName, Table) {
  struct Case {
    std::string line;
    std::optional<std::string> want;
  } cases[] = {
      {"MISSING:go", "go"}, {"MISSING:  unzip \t", "unzip"}, {"MISSING:", ""},
      {" MISSING:git", std::nullopt}, {"missing:git", std::nullopt}, {"DOCKER:ok", std::nullopt},
  };
  // An empty name after the prefix is still a tool line, giving an empty string.
  for (const auto& c : cases) EXPECT_EQ(missing_tool_name(c.line), c.want) << c.line;
}

TEST(PiCheckProbe, IsTheTwoLineScript) {
  std::string probe = pi_check_probe;
  // Pins the probe's size and line count, so an edit that changes either fails here.
  EXPECT_EQ(probe.size(), 234u);
  EXPECT_EQ(std::count(probe.begin(), probe.end(), '\n'), 2);
}

TEST(SerializePiEnvStatus, KeysInOrder) {
  PiEnvStatus s;
  s.distroName = "Ubuntu-24.04";
  s.wsl = s.distro = true;
  s.docker = "down";
  s.missingTools = {"go"};
  s.missing = {"go (a build tool inside Linux)"};
  // unreachable and busy are false, so neither key is written.
  EXPECT_EQ(json::write_compact(serialize_pi_env_status(s)),
            R"j({"distroName":"Ubuntu-24.04","wsl":true,"distro":true,"docker":"down","missingTools":["go"],)j"
            R"j("missing":["go (a build tool inside Linux)"],"ready":false})j");
}

// Nothing is known of a PC whose look did not answer or waited for another: nothing missing,
// not ready, and only the flag that says which.
TEST(SerializePiEnvStatus, UnreachedAndBusyWithoutLookingAgain) {
  EXPECT_EQ(json::write_compact(serialize_pi_env_status(unreached_pi_env("Debian"))),
            R"({"distroName":"Debian","wsl":true,"distro":true,"docker":"unknown","missingTools":[],"missing":[],)"
            R"("ready":false,"unreachable":true})");
  EXPECT_EQ(json::write_compact(serialize_pi_env_status(busy_pi_env("Debian"))),
            R"({"distroName":"Debian","wsl":true,"distro":true,"docker":"unknown","missingTools":[],"missing":[],)"
            R"("ready":false,"busy":true})");
}

TEST(CheckPiEnv, WithoutWsl) {
  TempDir empty;
  // A PATH of an empty folder leaves wsl.exe unfound, which counts as no WSL rather than
  // unreachable.
  ScopedEnv env({{"PATH", empty.path().string()}});
  auto s = check_pi_env("Ubuntu-24.04");
  EXPECT_FALSE(s.wsl);
  EXPECT_FALSE(s.distro);
  EXPECT_EQ(s.docker, "unknown");
  EXPECT_TRUE(s.missingTools.empty());
  EXPECT_EQ(s.missing, (std::vector<std::string>{"Linux (Ubuntu-24.04) on WSL, Windows' built-in Linux support",
                                                 "Docker (builds the image) with Pi emulation"}));
  EXPECT_FALSE(s.ready);
}

// A distribution whose PATH holds only the fake tools given (each a script with a body).
class PiEnvInDistro : public ::testing::Test {
 protected:
  void tools(const std::vector<std::pair<std::string, std::string>>& fakes) {
    for (const auto& [name, body] : fakes) {
      auto file = bin.path() / name;
      // Each fake is a shell script whose body decides its exit code; docker with exit 1 makes
      // docker info fail.
      testing::write_file(file, "#!/bin/sh\n" + body + "\n");
      ::chmod(file.c_str(), 0755);
    }
  }
  PiEnvStatus check(const std::string& name) {
    // Storing and running the probe needs cat and bash, as in any distribution.
    std::filesystem::create_symlink("/bin/cat", bin / "cat");
    std::filesystem::create_symlink("/bin/bash", bin / "bash");
    // The distribution is listed in upper case while the tests pass mixed and lower case names, so
    // the listing match ignores case; distroName keeps the caller's spelling.
    ScopedEnv env({{"PATH", testing::standin_path()},
                   {"PELK_WSL_DISTROS", "UBUNTU-24.04"},
                   {"PELK_WSL_HOME", home.path().string()},
                   {"PELK_WSL_PATH", bin.path().string()}});
    return check_pi_env(name);
  }
  TempDir bin, home;
};

TEST_F(PiEnvInDistro, NotInstalled) {
  auto s = check("Debian");
  EXPECT_TRUE(s.wsl);
  EXPECT_FALSE(s.distro);
  // The distribution sentence and the Docker sentence.
  EXPECT_EQ(s.missing.size(), 2u);
  EXPECT_EQ(s.missing[0], "Linux (Debian) on WSL, Windows' built-in Linux support");
}

TEST_F(PiEnvInDistro, ReadyWhenEverythingIsThere) {
  tools({{"git", ""}, {"go", ""}, {"unzip", ""}, {"docker", "exit 0"}});
  auto s = check("Ubuntu-24.04");
  EXPECT_TRUE(s.distro);
  EXPECT_EQ(s.docker, "ok");
  EXPECT_TRUE(s.missing.empty());
  EXPECT_TRUE(s.ready);
  EXPECT_EQ(s.distroName, "Ubuntu-24.04");
}

TEST_F(PiEnvInDistro, MissingGoAndDockerDown) {
  tools({{"git", ""}, {"unzip", ""}, {"docker", "exit 1"}});
  // The lowercase name still matches. go is absent from PATH, and docker exiting 1 gives down.
  auto s = check("ubuntu-24.04");
  EXPECT_EQ(s.missingTools, std::vector<std::string>{"go"});
  EXPECT_EQ(s.docker, "down");
  EXPECT_EQ(s.missing, (std::vector<std::string>{"go (a build tool inside Linux)", "Docker is installed but not running"}));
  EXPECT_FALSE(s.ready);
}

TEST_F(PiEnvInDistro, MissingToolsAndNoDocker) {
  // With docker absent from PATH the probe prints DOCKER:none; the missing tools come first, in
  // the probe's order.
  tools({{"go", ""}});
  auto s = check("Ubuntu-24.04");
  EXPECT_EQ(s.missing, (std::vector<std::string>{"git (a build tool inside Linux)", "unzip (a build tool inside Linux)",
                                                 "Docker (builds the image) with Pi emulation"}));
}

}  // namespace
}  // namespace pelk
