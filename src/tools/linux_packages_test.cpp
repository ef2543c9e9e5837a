#include "tools/linux_packages.h"

#include <gtest/gtest.h>

#include "core/service_addresses.h"
#include "support/test_support.h"

namespace pelk {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Shows an absent count as "(nothing)", so a cleared count and an untouched one compare as plain
// text in the case table.
std::string shown(const std::optional<std::uint32_t>& n) { return n ? std::to_string(*n) : "(nothing)"; }

TEST(UpgradableLine, CountsFromTheMarkerLine) {
  struct Case {
    std::string line, want;
  } cases[] = {
      {"UPGRADABLE:3", "3"},
      {"  UPGRADABLE: 12 \r", "12"},
      {"UPGRADABLE:+7", "7"},
      {"UPGRADABLE:0", "0"},
      {"UPGRADABLE:4294967295", "4294967295"},
      {"UPGRADABLE:4294967296", "(nothing)"},  // too large for 32 bits
      {"UPGRADABLE:", "(nothing)"},
      {"UPGRADABLE:-1", "(nothing)"},
      {"UPGRADABLE:3x", "(nothing)"},
      {"UPGRADABLE:++3", "(nothing)"},
      {"upgradable:3", "5"},  // not the marker: nothing changes
      {"Hit:1 http://archive.ubuntu.com", "5"},
  };
  for (const auto& c : cases) {
    // Each case starts from 5, so a line that is not the marker reads "5" (untouched), while a
    // marker line that does not parse reads "(nothing)". For example, "UPGRADABLE:3x" is cleared
    // because the digit loop returns at 'x' after count.reset().
    std::optional<std::uint32_t> count = 5;
    parse_upgradable_line(c.line, count);
    EXPECT_EQ(shown(count), c.want) << c.line;
  }
  std::optional<std::uint32_t> count;
  // The lines go in order into one count, as the row's line callback feeds them: "noise" leaves 2
  // in place, and the second marker overwrites it with 9.
  for (const char* line : {"UPGRADABLE:2", "noise", "UPGRADABLE:9"}) parse_upgradable_line(line, count);
  EXPECT_EQ(shown(count), "9") << "the last marker decides";
}

// The probe run by bash with a fake apt-get (and grep) alone on PATH.
class AptProbe : public ::testing::Test {
 protected:
  std::vector<std::string> run_probe(const std::string& fake_apt_get) {
    // An empty script leaves apt-get off PATH, so the probe's command substitution fails and
    // nothing is printed.
    if (!fake_apt_get.empty()) {
      testing::write_file(bin / "apt-get", "#!/bin/sh\n" + fake_apt_get);
      std::filesystem::permissions(bin / "apt-get", std::filesystem::perms::owner_all);
    }
    // grep is linked again on each call, so a test that calls run_probe twice removes the link in
    // between; create_symlink throws when the link already exists.
    std::filesystem::create_symlink("/usr/bin/grep", bin / "grep");
    ProcessOptions bash;
    bash.argv = {"/bin/bash", "-c", kAptUpgradableProbe};
    // PATH holds only the fixture folder, so any command the probe runs that is not a shell
    // builtin must be placed there.
    bash.env = {{"PATH", bin.path().string()}};
    auto ran = run_and_capture(bash);
    EXPECT_TRUE(ran) << ran.error();
    std::vector<std::string> lines;
    std::istringstream out(ran ? ran->out : "");
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
  }
  TempDir bin;
};

TEST_F(AptProbe, CountsWhatASimulatedUpgradeWouldInstall) {
  // The fake exits 0 for "update". For the simulated upgrade it prints two lines that start with
  // "Inst" among others, so the count is 2; the "Conf" and "Reading" lines are not counted.
  EXPECT_EQ(run_probe("[ \"$1\" = update ] && exit 0\n"
                      "echo 'Reading package lists...'\n"
                      "echo 'Inst libc6 [2.39-0ubuntu8] (2.39-0ubuntu8.1 Ubuntu:24.04/noble-updates [amd64])'\n"
                      "echo 'Inst tzdata [2024a-2] (2024a-3 Ubuntu:24.04/noble-updates [all])'\n"
                      "echo 'Conf libc6 (2.39-0ubuntu8.1 Ubuntu:24.04/noble-updates [amd64])'\n"),
            std::vector<std::string>{"UPGRADABLE:2"});
  std::filesystem::remove(bin / "grep");
  // An upgrade that would install nothing still prints a count: grep -c gives 0 when no line
  // matches.
  EXPECT_EQ(run_probe("echo 'Reading package lists...'\n"), std::vector<std::string>{"UPGRADABLE:0"});
}

TEST_F(AptProbe, PrintsNoCountWhenAptCannotRun) {
  EXPECT_EQ(run_probe(""), std::vector<std::string>{}) << "apt-get missing";
  std::filesystem::remove(bin / "grep");
  // apt-get exits 100 on the simulated upgrade, so the && stops before echo and the output is
  // empty rather than a count of 0.
  EXPECT_EQ(run_probe("[ \"$1\" = update ] && exit 0\necho 'E: Could not get lock' >&2\nexit 100\n"),
            std::vector<std::string>{})
      << "apt-get failing";
}

class LinuxPackagesRow : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(answers.path()); }
  // What the root scripts answer: a file named by a word of the script; first line the exit code.
  void answer(const std::string& word, const std::string& text) { testing::write_file(answers / word, text); }
  std::string row_json(const std::string& distro) {
    auto row = linux_packages_row(distro, ServiceAddresses());
    return row ? json::write_compact(tool_info_json(*row)) : "(no row)";
  }
  TempDir answers, log;
  ScopedEnv env{{{"PATH", testing::standin_path()},
                 {"PELK_WSL_DISTROS", "Ubuntu-24.04\nDebian"},
                 {"PELK_WSL_ROOT_ANSWERS", answers.path().string()},
                 {"PELK_WSL_ROOT_LOG", (log / "root").string()}}};
};

TEST_F(LinuxPackagesRow, RowFromTheProbesCount) {
  // The answer file is named after "UPGRADABLE", a word of the probe script. Its first line is the
  // exit code 0, and its second is the line the script prints.
  answer("UPGRADABLE", "0\nUPGRADABLE:3\n");
  // The lower-case name still matches the listed "Ubuntu-24.04", and the row keeps the name as it
  // was asked for. A count of 3 gives "out of date", "3 update(s)" and status "update".
  EXPECT_EQ(row_json("ubuntu-24.04"),
            R"j({"id":"apt","name":"Linux packages (ubuntu-24.04)","installed":"out of date","latest":"3 update(s)",)j"
            R"j("status":"update","note":"Used by Raspberry Pi image builds"})j");
  EXPECT_EQ(testing::read_file(log / "root.script"), kAptUpgradableProbe);
  answer("UPGRADABLE", "0\nUPGRADABLE:0\n");
  EXPECT_EQ(row_json("Debian"),
            R"j({"id":"apt","name":"Linux packages (Debian)","installed":"up to date","latest":null,)j"
            R"j("status":"ok","note":"Used by Raspberry Pi image builds"})j");
  // There are three silent runs: exit 0 with no line, exit 1 with an error, and a marker without a
  // number. Each leaves the count empty, so the row keeps its "unknown" and "Could not reach
  // Linux" defaults.
  for (const char* silent : {"0\n", "1\nE: apt is broken\n", "0\nUPGRADABLE:\n"}) {
    answer("UPGRADABLE", silent);
    EXPECT_EQ(row_json("Debian"),
              R"j({"id":"apt","name":"Linux packages (Debian)","installed":null,"latest":null,)j"
              R"j("status":"unknown","note":"Could not reach Linux"})j")
        << silent;
  }
}

TEST_F(LinuxPackagesRow, NoRowWithoutAListedValidDistribution) {
  answer("UPGRADABLE", "0\nUPGRADABLE:3\n");
  EXPECT_EQ(row_json("Ubuntu"), "(no row)");  // not listed
  EXPECT_EQ(row_json("Ubuntu 24.04"), "(no row)");  // not a valid name
  // A PATH holding only the answers folder hides wsl.exe, so WSL reads as absent and no row
  // results.
  ScopedEnv no_wsl({{"PATH", answers.path().string()}});
  EXPECT_EQ(row_json("Debian"), "(no row)");
  // All three no-row cases return before run_wsl_bash, so no root log was written.
  EXPECT_FALSE(std::filesystem::exists(log / "root")) << "nothing ran as root";
}

}  // namespace
}  // namespace pelk
