#include "engine/pigen_flow.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "engine/pigen_scripts.h"
#include "support/test_support.h"

namespace pelk::engine {
namespace {

namespace fs = std::filesystem;
using pelk::testing::TempDir;

TEST(PigenSettings, CountryAndArchitecture) {
  EXPECT_EQ(pigen_country(" gb \t"), "GB");
  EXPECT_EQ(pigen_country("DE"), "DE");
  for (const char* bad : {"GBR", "G1", "", "  ", "g", "ÄB"}) EXPECT_EQ(pigen_country(bad), std::nullopt) << bad;
  EXPECT_EQ(pigen_arch("arm64"), "arm64");
  for (const char* other : {"ARM64", " arm64", "armhf", "", "x86"}) EXPECT_EQ(pigen_arch(other), "armhf") << other;
}

TEST(PigenAppName, FromTheFirstImgNameLine) {
  struct Case {
    std::string build_sh;
    std::string want;
  } cases[] = {
      {"IMG_NAME=my-pi\n", "my-pi"},
      {"#!/bin/bash\n  IMG_NAME=\"my-pi\"  \nIMG_NAME=later\n", "my-pi"},
      {"IMG_NAME='my-pi'\n", "my-pi"},
      {"IMG_NAME=\"'x'\"\n", "x"},
      {"IMG_NAME=$NAME\n", "sensor-box"},
      {"IMG_NAME=pi-${VERSION}\n", "sensor-box"},
      {"IMG_NAME=\"\"\nIMG_NAME=second\n", "sensor-box"},
      {"export IMG_NAME=x\n", "sensor-box"},
      {"echo hi\n", "sensor-box"},
      {"IMG_NAME=caf\xC3\xA9\n", "caf\xC3\xA9"},
      {"IMG_NAME=bad\xFF\n", "sensor-box"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    pelk::testing::write_file(dir / "sensor-box/image/build.sh", c.build_sh);
    EXPECT_EQ(pigen_app_name(dir / "sensor-box"), c.want) << c.build_sh;
  }
  TempDir none;
  fs::create_directories(none / "sensor-box/image");
  EXPECT_EQ(pigen_app_name(none / "sensor-box"), "sensor-box");
}

TEST(PigenAppName, TrimQuotes) {
  EXPECT_EQ(trim_quotes("\"'a'b\"'"), "a'b");
  EXPECT_EQ(trim_quotes("''"), "");
  EXPECT_EQ(trim_quotes(" 'a' "), " 'a' ");
}

TEST(PigenToolCheck, ScriptAndWhatItsLinesSay) {
  EXPECT_EQ(std::string(tool_check_script).size(), 286u);
  std::vector<std::string> lines = {"MISSING:go", " MISSING:git", "MISSING:unzip ", "DOCKER:down", "  DOCKER:ok  "};
  EXPECT_EQ(missing_tools(lines), (std::vector<std::string>{"go", "unzip"}));
  EXPECT_EQ(apt_packages({"go", "unzip", "git"}), (std::vector<std::string>{"golang-go", "unzip", "git"}));
  EXPECT_TRUE(docker_ok(lines));
  EXPECT_FALSE(docker_ok({"DOCKER:down", "DOCKER:okay"}));
}

TEST(PigenToolCheck, GoVersion) {
  const std::string too_old = "The Go in Linux is too old (";
  const std::string rest =
      "). Corvane-style projects need Go 1.21 or newer. Ubuntu 24.04 has it; install that distro and set its name in "
      "Settings.";
  struct Case {
    std::vector<std::string> lines;
    std::optional<std::string> version;  // named in the failure; nothing: passes
  } cases[] = {
      {{"go version go1.22.5 linux/amd64"}, std::nullopt},
      {{"go version go1.21.0 linux/amd64"}, std::nullopt},
      {{"go version go1.+22.1 linux/amd64"}, std::nullopt},
      {{"DOCKER:ok"}, std::nullopt},
      {{}, std::nullopt},
      {{"go version go1.20.14 linux/amd64"}, "1.20.14"},
      {{"go version go1.18 linux/amd64"}, "1.18"},
      {{"go version go1.22rc1 linux/amd64"}, "1.22rc1"},
      {{"go version go2"}, "2"},
      {{"go version go 1.9 x"}, "1.9"},
      {{"go version go"}, ""},
      {{"go version go1.99999999999.0 x"}, "1.99999999999.0"},
      {{"go version go1.20.1 x", "go version go1.22.0 x"}, "1.20.1"},
      {{" go version go1.10 x", "go version go1.22.0 x"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto problem = go_version_problem(c.lines);
    if (c.version)
      EXPECT_EQ(problem, too_old + *c.version + rest) << c.lines[0];
    else
      EXPECT_EQ(problem, std::nullopt) << (c.lines.empty() ? "" : c.lines[0]);
  }
}

TEST(PigenRootCommands, AptPackagesAreQuotedWordsAfterTheEndOfOptions) {
  EXPECT_EQ(apt_install_command({"golang-go"}),
            "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y -- 'golang-go'");
  EXPECT_EQ(apt_install_command({"git", "", "x; rm -rf /", "it's"}),
            "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y -- 'git' 'x; rm -rf /' 'it'\\''s'");
  // A name that looks like an option stays a package name.
  EXPECT_EQ(apt_install_command({"-oAPT::Get::AllowUnauthenticated=true", "--reinstall"}),
            "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y -- "
            "'-oAPT::Get::AllowUnauthenticated=true' '--reinstall'");
}

TEST(PigenRootCommands, WorkRemovalOnlyForBuildNumbers) {
  EXPECT_EQ(work_removal_command("1.0.3"), "rm -rf /home/*/pelk-builder-pi/1.0.3 /root/pelk-builder-pi/1.0.3");
  EXPECT_EQ(work_removal_command("7"), "rm -rf /home/*/pelk-builder-pi/7 /root/pelk-builder-pi/7");
  for (const char* id : {"", "*", "1.0 /", "..", "1..2", "1.0.", "1;rm -rf ~", "1234567890"})
    EXPECT_EQ(work_removal_command(id), std::nullopt) << id;
}

TEST(PigenOutputs, OnlyFilesWrittenSinceTheReference) {
  TempDir out;
  auto now = std::chrono::system_clock::now();
  pelk::testing::write_file(out / "b.img.xz", "new");
  pelk::testing::write_file(out / "B.img", "new");
  pelk::testing::write_file(out / "old.img", "from the drop");
  fs::create_directories(out / "folder.img");
  const struct timespec old_times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (out / "old.img").c_str(), old_times, 0), 0);
  // Links to files count, each by the time the listing gives it: the link's own.
  fs::create_symlink("old.img", out / "new-link.img");
  fs::create_symlink("b.img.xz", out / "old-link.img");
  ASSERT_EQ(::utimensat(AT_FDCWD, (out / "old-link.img").c_str(), old_times, AT_SYMLINK_NOFOLLOW), 0);
  fs::create_symlink("missing.img", out / "dangling.img");
  EXPECT_EQ(new_output_files(out.path(), now - std::chrono::seconds(10)).value(),
            (std::vector<std::string>{"B.img", "b.img.xz", "new-link.img"}));
  EXPECT_TRUE(new_output_files(out.path(), now + std::chrono::hours(1)).value().empty());
  EXPECT_TRUE(new_output_files(out / "missing", now).value().empty());
}

TEST(PigenBuildScript, ArgumentsAreQuotedAndTheKeyKeepsThem) {
  std::string script = pigen_build_script({"/mnt/c/Users/Ann's/pi", "/mnt/c/lib/p/1.0/output", "1.0", true, "GB", "armhf"});
  EXPECT_EQ(script.rfind("set -euo pipefail\nSRC='/mnt/c/Users/Ann'\\''s/pi'\nOUT='/mnt/c/lib/p/1.0/output'\nID='1.0'\n"
                         "USE_CACHE=1\n",
                         0),
            0u)
      << script;
  EXPECT_NE(script.find("\nexport WPA_COUNTRY='GB' ARCH='armhf' VERSION=\"$ID\"\n"), std::string::npos);
  EXPECT_NE(script.find("\n# the cache is only valid for the same architecture, country and pi-gen settings\n"
                        "KEY=\"'armhf'|'GB'|$(sed -n '/<<.*CONF/,/^CONF/p;/^RELEASE=/p;/PIGEN_BRANCH/p' build.sh | "
                        "sha256sum | cut -d' ' -f1)\"\n"),
            std::string::npos);
  EXPECT_NE(pigen_build_script({"a", "b", "2", false, "DE", "arm64"}).find("\nUSE_CACHE=0\n"), std::string::npos);
}

}  // namespace
}  // namespace pelk::engine
