/*
 * Tests the one-click Pi set-up at three levels: the text of its scripts, the tools script run by
 * a real bash, and whole runs of pi_install_task against a fake WSL. The PiInstall fixture points
 * the program at files in a temporary directory through environment variables: the distribution
 * list, root answers, logs of Windows programs and root commands, and stored scripts. A table of
 * scenarios drives each branch of the set-up and compares the result, the logged lines and what
 * ran. Two threaded tests check that a final check blocked by another look reports busy, and that
 * two concurrent set-ups run one after the other.
 */
#include "pienv/pi_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "pienv/wsl.h"
#include "platform/process_runner.h"
#include "support/test_support.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// The exact progress sentences pi_install_task logs. Scenarios compare event lists line for line,
// so any wording change there must be made here too.
const char* const kWslSentence =
    "Installing Windows' Linux support (WSL) and Ubuntu. Windows will ask for administrator approval: click Yes.";
const char* const kSettingUp = "Setting up Ubuntu (no questions will be asked)...";
const char* const kCreatingUser = "Creating the build user and turning on systemd...";
const char* const kAlready = "Linux is already installed.";
const char* const kTools =
    "Installing git, Go, unzip, Docker and Raspberry Pi emulation in Linux (a few minutes; needs internet)...";
const char* const kChecking = "Checking everything...";

// The size pins the whole script text, so any edit to build_user_script changes 264. The doubled
// backslashes leave a literal backslash-n in the script, which printf expands when the script
// runs.
TEST(PiInstallScripts, BuildUserScriptText) {
  std::string script = build_user_script;
  EXPECT_EQ(script.size(), 264u);
  EXPECT_NE(script.find("printf '[boot]\\nsystemd=true\\n\\n[user]\\ndefault=builder\\n' > /etc/wsl.conf\n"),
            std::string::npos);
}

// Bash quoting of "o'neil" closes the quote, adds an escaped quote and reopens it: 'o'\''neil' is
// 11 characters. The script's fixed text is 221 + 39 + 275 = 535 characters, and the name appears
// twice, so 535 + 2 × 11 = 557. The last 15 characters are the newline, "echo APT-DONE" (13) and a
// final newline.
TEST(PiInstallScripts, ToolsScriptQuotesTheUserTwice) {
  std::string script = apt_tools_script("o'neil");
  EXPECT_NE(script.find("\nid 'o'\\''neil' >/dev/null 2>&1 && usermod -aG docker 'o'\\''neil' || true\n"),
            std::string::npos);
  EXPECT_EQ(script.size(), 221u + 39u + 275u + 2 * std::string("'o'\\''neil'").size());
  EXPECT_EQ(script.substr(script.size() - 15), "\necho APT-DONE\n");
}

// The tools script itself, run by bash with nothing on its PATH but a stand-in apt-get: every
// other program it names is then not found, so nothing of this machine is touched; where the
// tests run as root (CI) it runs as nobody, so that not even a program named by its full path
// could change the machine.
// Its marker must say that apt installed the packages, as the tools update's does.
TEST(PiInstallScripts, ToolsScriptReachesItsMarkerOnlyWhenAptSucceeds) {
  // The directory must be readable and searchable by others, because under root the script runs as
  // uid 65534 and must still reach tools.sh and bin/apt-get.
  TempDir box;
  fs::permissions(box.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  // The fake apt-get exits 100 with "E: <arg> failed" as soon as any argument equals
  // PELK_APT_FAILS_ON. Otherwise it prints "apt-get <first argument> done" and exits 0.
  testing::write_file(box / "bin/apt-get",
                      "#!/bin/sh\n"
                      "for a in \"$@\"; do\n"
                      "  [ \"$a\" = \"$PELK_APT_FAILS_ON\" ] && { echo \"E: $a failed\"; exit 100; }\n"
                      "done\n"
                      "echo \"apt-get $1 done\"\n");
  // Others may read and execute it, so the unprivileged run can start it.
  fs::permissions(box / "bin/apt-get", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  testing::write_file(box / "tools.sh", apt_tools_script("builder"));
  // The cases show the order of the script's apt-get calls: update, then an install naming
  // qemu-user-static, then an install naming docker.io. A failure at any of them ends the script
  // with apt's exit code 100 before the marker. With an empty fails_on no argument matches, so all
  // three pass and APT-DONE is printed with exit 0.
  struct Case {
    const char* fails_on;  // the argument apt-get fails on
    int exit_code;
    std::vector<std::string> lines;
  } cases[] = {
      {"update", 100, {"E: update failed"}},
      {"qemu-user-static", 100, {"apt-get update done", "E: qemu-user-static failed"}},
      {"docker.io", 100, {"apt-get update done", "apt-get install done", "E: docker.io failed"}},
      {"", 0, {"apt-get update done", "apt-get install done", "apt-get install done", "APT-DONE"}},
  };
  for (const auto& c : cases) {
    ProcessOptions bash;
    bash.argv = {"/bin/bash", (box / "tools.sh").string()};
    // As root, setpriv switches to uid and gid 65534 and drops the supplementary groups before
    // bash starts.
    if (::geteuid() == 0)
      bash.argv.insert(bash.argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    // PATH holds only the fake apt-get, so every other command the script names fails with "not
    // found".
    bash.env = {{"PATH", (box / "bin").string()}, {"PELK_APT_FAILS_ON", c.fails_on}};
    // Bash reads the file named by BASH_ENV or ENV at start-up; removing both keeps the caller's
    // environment out of the run.
    bash.env_removed = {"BASH_ENV", "ENV"};
    std::vector<std::string> lines;
    // The callback drops the "not found" lines for the missing commands, leaving only apt-get's
    // own output and the marker.
    auto ran = run_streaming(bash, std::nullopt, [&](const std::string& line) {
      if (line.find("not found") == std::string::npos) lines.push_back(line);
    });
    // ok() reports that bash could be run at all; value() is the script's exit code, compared
    // next.
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_EQ(ran.value(), c.exit_code) << c.fails_on;
    EXPECT_EQ(lines, c.lines) << c.fails_on;
  }
}

// Names are lower-cased before the lookup, so every spelling of a table name finds the same
// launcher. Ubuntu-18.04 and Debian have no entry and give nullopt.
TEST(PiInstallScripts, LauncherTableIgnoresAsciiCase) {
  EXPECT_EQ(ubuntu_launcher("Ubuntu"), "ubuntu.exe");
  EXPECT_EQ(ubuntu_launcher("ubuntu-24.04"), "ubuntu2404.exe");
  EXPECT_EQ(ubuntu_launcher("UBUNTU-22.04"), "ubuntu2204.exe");
  EXPECT_EQ(ubuntu_launcher("Ubuntu-20.04"), "ubuntu2004.exe");
  EXPECT_EQ(ubuntu_launcher("Ubuntu-18.04"), std::nullopt);
  EXPECT_EQ(ubuntu_launcher("Debian"), std::nullopt);
}

// Windows with the stand-in WSL: a distribution list file that installs add to, Ubuntu
// launchers that can be linked in, and root scripts answered from files.
class PiInstall : public ::testing::Test {
 protected:
  // box is declared before env, so it is constructed first and its path exists when env's
  // initializer reads it. Reordering the members would read an unconstructed TempDir. box/bin
  // comes first on PATH, so the launcher links made there are found before anything else.
  PiInstall()
      : env({{"PATH", (box / "bin").string() + ":" + testing::standin_path()},
             {"PELK_WSL_DISTROS_FILE", (box / "distros").string()},
             {"PELK_WSL_HOME", (box / "home").string()},
             {"PELK_WSL_PATH", testing::standin_linux_path()},
             {"PELK_WSL_ROOT_LOG", (box / "root.log").string()},
             {"PELK_WSL_ROOT_ANSWERS", (box / "answers").string()},
             {"PELK_DOCKER_STATE", (box / "docker").string()},
             {"STANDIN_DIR", (box / "windows").string()}}) {
    fs::create_directories(box / "bin");
    fs::create_directories(box / "home");
    fs::create_directories(box / "windows");
    // Answer files hold an exit code on their first line and the output after it. This default
    // lets the apt step succeed and print its marker unless a scenario overrides it.
    answer("apt-get", "0\nReading package lists...\nAPT-DONE\n");
  }

  // The file the fake wsl reads as its distribution list.
  void installed(const std::string& list) { testing::write_file(box / "distros", list); }
  void answer(const std::string& word, const std::string& text) { testing::write_file(box / "answers" / word, text); }
  // create_symlink throws if the link already exists, so this runs at most once per fixture. All
  // four names lead to one launcher program.
  void link_launchers() {
    for (const char* name : {"ubuntu.exe", "ubuntu2404.exe", "ubuntu2204.exe", "ubuntu2004.exe"})
      fs::create_symlink(fs::path(PELK_STANDINS_DIR) / "ubuntu-launcher", box / "bin" / name);
  }
  // A distribution PATH without one of the stand-ins.
  void linux_tools_without(const std::string& tool) {
    // Builds a Linux PATH from the Linux-side programs minus one, then overwrites PELK_WSL_PATH in
    // place.
    fs::create_directories(box / "linux");
    // name is a C string and tool a std::string, so != compares text, not pointers.
    for (const char* name : {"docker", "git", "go", "unzip", "id"})
      if (name != tool) fs::create_symlink(fs::path(PELK_STANDINS_DIR + std::string("-linux")) / name, box / "linux" / name);
    ::setenv("PELK_WSL_PATH", ((box / "linux").string() + ":" + PELK_STANDINS_DIR + "/../standin-tools").c_str(), 1);
  }

  // Collects every logged line into events, in the order the set-up logs them.
  PiInstallResult install(const std::string& distro) {
    return pi_install_task(distro, [&](const std::string& line) { events.push_back(line); });
  }
  // Windows programs started, each as "name arg arg...".
  std::vector<std::string> windows_programs() { return lines_of(box / "windows/log"); }
  // What ran as root (scripts stored and run, --terminate).
  std::vector<std::string> root_commands() { return lines_of(box / "root.log"); }
  // Each stored root script is followed by "-----\n", as the quoting test's expected text shows.
  std::string root_scripts() { return testing::read_file(box / "root.log.scripts"); }

  // Tabs become spaces so expected command lines can be written with spaces. When the file was
  // never written (nothing ran), scenarios expect an empty list.
  static std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> out;
    std::istringstream in(testing::read_file(file));
    for (std::string line; std::getline(in, line);) {
      for (auto& c : line)
        if (c == '\t') c = ' ';
      out.push_back(line);
    }
    return out;
  }

  TempDir box;
  ScopedEnv env;
  std::vector<std::string> events;
};

// The root commands as the fake wsl logs them: store a script into $HOME through cat, then run it
// with stdin from /dev/null.
const std::string kStoreAsRoot = "bash -c cat > \"$HOME/.pelk-builder-env.sh\"";
const std::string kRunAsRoot = "bash -c bash \"$HOME/.pelk-builder-env.sh\" < /dev/null";
// The elevated install for the default distribution. Start-Process -Verb RunAs asks for approval,
// and -Wait keeps the set-up from going on before the installer ends.
const std::string kPowerShell =
    "powershell.exe -NoProfile -ExecutionPolicy Bypass -Command Start-Process -FilePath wsl.exe -ArgumentList "
    "'--install','-d','Ubuntu-24.04','--no-launch' -Verb RunAs -Wait";

// One branch of the set-up: the state to build before the run, then the expected result, logged
// lines and programs run.
struct Scenario {
  std::string name;
  std::string distro = "Ubuntu-24.04";
  std::string installed;                                   // the distribution list before
  std::vector<std::pair<std::string, std::string>> vars;  // more of the stand-ins' scenario
  std::vector<std::pair<std::string, std::string>> answers;
  bool launchers = true;
  std::string linux_tool_missing;
  // Puts a directory where the default user's script file would go, so storing the final check's
  // script fails. Root's stores still succeed, as FinalProbeCannotRun's root list shows.
  bool default_user_store_fails = false;
  // Expected:
  bool ok = false;
  bool restart = false;
  bool env_ready = false;  // the fresh check is ready although the set-up failed
  bool env_unreachable = false;
  std::string message;
  std::vector<std::string> events;
  std::vector<std::string> windows;  // programs started
  std::vector<std::string> root;     // root commands
};

// Test names and failure messages show the scenario's name, never its bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class PiInstallScenario : public PiInstall, public ::testing::WithParamInterface<Scenario> {};

// The list, answers, launchers and Linux tools are set up first; s.vars is applied last and stays
// in force only for this test body.
TEST_P(PiInstallScenario, AnswersEventsAndWhatRan) {
  const Scenario& s = GetParam();
  installed(s.installed);
  for (const auto& [word, text] : s.answers) answer(word, text);
  if (s.launchers) link_launchers();
  if (!s.linux_tool_missing.empty()) linux_tools_without(s.linux_tool_missing);
  if (s.default_user_store_fails) fs::create_directories(box / "home/.pelk-builder-env.sh");
  ScopedEnv vars(s.vars);

  auto result = install(s.distro);
  EXPECT_EQ(result.ok, s.ok);
  EXPECT_EQ(result.restartNeeded, s.restart);
  EXPECT_EQ(result.message, s.message);
  EXPECT_EQ(events, s.events);
  EXPECT_EQ(windows_programs(), s.windows);
  EXPECT_EQ(root_commands(), s.root);
  // Every answer carries a check made at its end.
  EXPECT_EQ(result.env.distroName, s.distro);
  // BuildUserFails and the tools failures still expect a ready check, because the fake Linux
  // already has every tool; only an ok run or such a scenario may report ready.
  EXPECT_EQ(result.env.ready, s.ok || s.env_ready);
  EXPECT_EQ(result.env.unreachable, s.env_unreachable);
}

// A successful apt step: store, run, then stop the distribution. A failed store or run is never
// followed by --terminate.
const std::vector<std::string> kAptRun = {kStoreAsRoot, kRunAsRoot, "--terminate Ubuntu-24.04"};

// Worked trims in AptFailsWithoutInternet: apt prints seven lines, and the message keeps the last
// five. The 300-w line is cut to "W: " plus 197 w (200 characters) and "...", while events still
// show it whole. FreshInstallIsReady runs two store/run/terminate triples, one for the build user
// and one for the tools. AlreadyInstalledIsReady lists "ubuntu-24.04", so the listed name matches
// regardless of case. MarkerDecidesNotTheExitCode gets ok despite apt's exit 1, because the marker
// was printed. The last argument makes each test name its scenario's name.
INSTANTIATE_TEST_SUITE_P(
    Table, PiInstallScenario,
    ::testing::Values(
        Scenario{.name = "InvalidName",
                 .distro = "two words",
                 .installed = "Ubuntu-24.04\n",
                 .message = "The Linux (WSL) name in Settings contains characters that are not allowed."},
        Scenario{.name = "NoLauncherForTheName",
                 .distro = "Debian",
                 .message = "I can only install Ubuntu automatically. Install 'Debian' yourself (wsl --install -d "
                            "Debian) or change the name in Settings to Ubuntu-24.04."},
        Scenario{.name = "ApprovalDeclined",
                 .vars = {{"PELK_PS_COMMAND_EXIT", "1"}, {"PELK_PS_COMMAND_OUT", "Start-Process : canceled by the user"}},
                 .message = "Administrator approval was declined or the WSL installer could not start. Click Install "
                            "again and choose Yes when Windows asks.",
                 .events = {kWslSentence, "Start-Process : canceled by the user"},
                 .windows = {kPowerShell}},
        Scenario{.name = "LauncherMissing",
                 .launchers = false,
                 .restart = true,
                 .message = "WSL was installed but Ubuntu is not ready yet (No such file or directory (os error 2)). "
                            "Restart the PC, then drop the zip again and click Install; it carries on from here.",
                 .events = {kWslSentence, kSettingUp},
                 .windows = {kPowerShell}},
        Scenario{.name = "LauncherFailsAndNothingListed",
                 .vars = {{"PELK_LAUNCHER_EXIT", "3"}, {"PELK_LAUNCHER_OUT", "Error: 0x80370102"}},
                 .restart = true,
                 .message = "WSL was installed but Ubuntu is not ready yet (exit code 3). Restart the PC, then drop "
                            "the zip again and click Install; it carries on from here.",
                 .events = {kWslSentence, kSettingUp, "Error: 0x80370102"},
                 .windows = {kPowerShell, "ubuntu2404.exe install --root"}},
        Scenario{.name = "BuildUserFails",
                 .vars = {{"PELK_LAUNCHER_ADDS", "Ubuntu-24.04"}},
                 .answers = {{"useradd", "1\nuseradd: cannot lock /etc/passwd\n"}},
                 .env_ready = true,
                 .message = "Could not create the Linux build user.",
                 .events = {kWslSentence, kSettingUp, kCreatingUser, "useradd: cannot lock /etc/passwd"},
                 .windows = {kPowerShell, "ubuntu2404.exe install --root"},
                 .root = {kStoreAsRoot, kRunAsRoot}},
        Scenario{.name = "FreshInstallIsReady",
                 .vars = {{"PELK_PS_COMMAND_OUT", "Installing: Ubuntu 24.04 LTS"},
                          {"PELK_LAUNCHER_OUT", "Installation successful!"},
                          {"PELK_LAUNCHER_ADDS", "Ubuntu-24.04"}},
                 .answers = {{"useradd", "0\nuser builder made\n"}},
                 .ok = true,
                 .message = "Everything is installed. You can build Pi images now.",
                 .events = {kWslSentence, "Installing: Ubuntu 24.04 LTS", kSettingUp, "Installation successful!",
                            kCreatingUser, "user builder made", kTools, "Reading package lists...", "APT-DONE",
                            kChecking},
                 .windows = {kPowerShell, "ubuntu2404.exe install --root"},
                 .root = {kStoreAsRoot, kRunAsRoot, "--terminate Ubuntu-24.04", kStoreAsRoot, kRunAsRoot,
                          "--terminate Ubuntu-24.04"}},
        Scenario{.name = "AlreadyInstalledIsReady",
                 .installed = "ubuntu-24.04\n",
                 .ok = true,
                 .message = "Everything is installed. You can build Pi images now.",
                 .events = {kAlready, kTools, "Reading package lists...", "APT-DONE", kChecking},
                 .root = kAptRun},
        Scenario{.name = "ToolsCannotBeStored",
                 .installed = "Ubuntu-24.04\n",
                 .vars = {{"PELK_WSL_ROOT_STORE_EXIT", "1"}},
                 .env_ready = true,
                 .message = "Installing the Linux tools failed: could not reach Linux (exit code 1)",
                 .events = {kAlready, kTools},
                 .root = {kStoreAsRoot}},
        Scenario{.name = "ToolsWithoutMarker",
                 .installed = "Ubuntu-24.04\n",
                 .answers = {{"apt-get", "100\nE: Unable to fetch some archives\n"}},
                 .env_ready = true,
                 .message = "Installing the Linux tools failed (exit code 100). The log above shows why; most often "
                            "there is no internet connection. Last lines from apt:\nE: Unable to fetch some archives",
                 .events = {kAlready, kTools, "E: Unable to fetch some archives"},
                 .root = {kStoreAsRoot, kRunAsRoot}},
        // A PC without internet: apt's own last lines (a few, each cut to a bound) say why,
        // and nothing claims that the set-up is done.
        Scenario{.name = "AptFailsWithoutInternet",
                 .installed = "Ubuntu-24.04\n",
                 .answers = {{"apt-get",
                              "100\n"
                              "Ign:1 http://archive.ubuntu.com/ubuntu noble InRelease\n"
                              "Err:1 http://archive.ubuntu.com/ubuntu noble InRelease\n"
                              "  Temporary failure resolving 'archive.ubuntu.com'\n"
                              "Reading package lists...\n"
                              "W: " + std::string(300, 'w') + "\n"
                              "E: Unable to locate package qemu-user-static\n"
                              "E: Unable to locate package binfmt-support\n"}},
                 .env_ready = true,
                 .message = "Installing the Linux tools failed (exit code 100). The log above shows why; most often "
                            "there is no internet connection. Last lines from apt:\n"
                            "  Temporary failure resolving 'archive.ubuntu.com'\n"
                            "Reading package lists...\n"
                            "W: " + std::string(197, 'w') + "...\n"
                            "E: Unable to locate package qemu-user-static\n"
                            "E: Unable to locate package binfmt-support",
                 .events = {kAlready, kTools, "Ign:1 http://archive.ubuntu.com/ubuntu noble InRelease",
                            "Err:1 http://archive.ubuntu.com/ubuntu noble InRelease",
                            "  Temporary failure resolving 'archive.ubuntu.com'", "Reading package lists...",
                            "W: " + std::string(300, 'w'), "E: Unable to locate package qemu-user-static",
                            "E: Unable to locate package binfmt-support"},
                 .root = {kStoreAsRoot, kRunAsRoot}},
        Scenario{.name = "MarkerDecidesNotTheExitCode",
                 .installed = "Ubuntu-24.04\n",
                 .answers = {{"apt-get", "1\nW: some warning\nAPT-DONE\n"}},
                 .ok = true,
                 .message = "Everything is installed. You can build Pi images now.",
                 .events = {kAlready, kTools, "W: some warning", "APT-DONE", kChecking},
                 .root = kAptRun},
        Scenario{.name = "DockerDownAtTheEnd",
                 .installed = "Ubuntu-24.04\n",
                 .vars = {{"PELK_DOCKER_INFO", "down"}},
                 .restart = true,
                 .message = "Almost there, but Docker is not usable yet (Docker is installed but not running). "
                            "Restart the PC once so Linux starts with Docker on, then try again. If you use Docker "
                            "Desktop instead, start it and switch on Settings > Resources > WSL integration for "
                            "Ubuntu-24.04.",
                 .events = {kAlready, kTools, "Reading package lists...", "APT-DONE", kChecking},
                 .root = kAptRun},
        Scenario{.name = "NoDockerAtTheEnd",
                 .installed = "Ubuntu-24.04\n",
                 .linux_tool_missing = "docker",
                 .restart = true,
                 .message = "Almost there, but Docker is not usable yet (Docker (builds the image) with Pi emulation). "
                            "Restart the PC once so Linux starts with Docker on, then try again. If you use Docker "
                            "Desktop instead, start it and switch on Settings > Resources > WSL integration for "
                            "Ubuntu-24.04.",
                 .events = {kAlready, kTools, "Reading package lists...", "APT-DONE", kChecking},
                 .root = kAptRun},
        Scenario{.name = "GoStillMissing",
                 .installed = "Ubuntu-24.04\n",
                 .linux_tool_missing = "go",
                 .message = "Still missing: go (a build tool inside Linux).",
                 .events = {kAlready, kTools, "Reading package lists...", "APT-DONE", kChecking},
                 .root = kAptRun},
        Scenario{.name = "FinalProbeCannotRun",
                 .installed = "Ubuntu-24.04\n",
                 .default_user_store_fails = true,
                 .restart = true,
                 .env_unreachable = true,
                 .message = "The set-up ran to its end, but Linux (Ubuntu-24.04) did not answer the final check. "
                            "Restart it by running wsl --shutdown in a Command Prompt, or restart the PC, then check "
                            "again.",
                 .events = {kAlready, kTools, "Reading package lists...", "APT-DONE", kChecking},
                 .root = kAptRun}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// The list is emptied and the Windows log removed before each run, so every pass installs anew and
// sees only its own programs. PowerShell gets the name exactly as given, while the launcher is
// chosen by its lower-cased name. The results are ignored; only what was started is compared.
TEST_F(PiInstall, EachTableNameGetsItsLauncherAndThePowerShellArgumentAsConfigured) {
  link_launchers();
  for (auto [name, launcher] : std::vector<std::pair<std::string, std::string>>{{"Ubuntu", "ubuntu.exe"},
                                                                                {"ubuntu-24.04", "ubuntu2404.exe"},
                                                                                {"UBUNTU-22.04", "ubuntu2204.exe"},
                                                                                {"Ubuntu-20.04", "ubuntu2004.exe"}}) {
    installed("");
    fs::remove(box / "windows/log");
    (void)install(name);
    EXPECT_EQ(windows_programs(),
              (std::vector<std::string>{"powershell.exe -NoProfile -ExecutionPolicy Bypass -Command Start-Process "
                                        "-FilePath wsl.exe -ArgumentList '--install','-d','" +
                                            name + "','--no-launch' -Verb RunAs -Wait",
                                        launcher + " install --root"}));
  }
}

// PELK_WSL_USER sets what the fake Linux reports as its default user. The cases show that
// surrounding spaces are trimmed, that "root" and an empty answer fall back to builder, and that a
// quote in the name is escaped.
TEST_F(PiInstall, TheToolsScriptGetsTheLinuxUserQuoted) {
  installed("Ubuntu-24.04\n");
  struct Case {
    std::string printed, user, quoted;
  } cases[] = {
      {"ann", "ann", "'ann'"},
      {"  ann  ", "ann", "'ann'"},
      {"root", "builder", "'builder'"},
      {"", "builder", "'builder'"},
      {"o'neil", "o'neil", "'o'\\''neil'"},
  };
  for (const auto& c : cases) {
    // Cleared so each case sees only the one tools script its run stored; the distribution is
    // listed, so no build-user script is stored.
    fs::remove(box / "root.log.scripts");
    ScopedEnv user({{"PELK_WSL_USER", c.printed}});
    (void)install("Ubuntu-24.04");
    EXPECT_EQ(root_scripts(), apt_tools_script(c.user) + "-----\n") << c.printed;
    EXPECT_NE(root_scripts().find("\nid " + c.quoted + " >/dev/null 2>&1 && usermod -aG docker " + c.quoted +
                                  " || true\n"),
              std::string::npos)
        << c.printed;
  }
}

// Another look of the program's holds the default user's script file from the apt run on (a
// clear of the cache, which runs as long as it takes). The final check waits for it only within
// its limit and the set-up says so: not that Linux did not answer, and no shutdown advice.
TEST_F(PiInstall, AFinalCheckThatWaitedForAnotherLookSaysSo) {
  installed("Ubuntu-24.04\n");
  // While root_hold exists the root apt run waits, and while user_hold exists the other look keeps
  // running; the other look creates began once it has started.
  const fs::path root_hold = box / "root-hold", user_hold = box / "user-hold", began = box / "began";
  testing::write_file(root_hold, "");
  testing::write_file(user_hold, "");
  ScopedEnv held({{"PELK_WSL_ROOT_HOLD", root_hold.string()}});
  std::future<PiInstallResult> set_up;
  std::future<Result<int>> other_look;
  // Whatever happens, nothing is left waiting when the test ends: the holds go before the
  // runs are waited for.
  struct Release {
    std::vector<fs::path> files;
    ~Release() {
      for (const auto& f : files) fs::remove(f);
    }
  } release{{root_hold, user_hold}};
  // Polls up to 3000 times, every 10 ms, so for at most about 30 seconds, then reports the
  // condition once more.
  auto wait_for = [](const std::function<bool()>& seen) {
    for (int i = 0; i < 3000 && !seen(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return seen();
  };
  ServiceAddresses services;
  // The final check waits at most 2 seconds for the other look before giving up.
  services.pi_check_limit = std::chrono::seconds(2);
  set_up = std::async(std::launch::async, [&] {
    return pi_install_task("Ubuntu-24.04", [&](const std::string&) {}, services);
  });
  // The apt run is under way and held, so the other look starts before the set-up reaches its
  // final check.
  ASSERT_TRUE(wait_for([&] { return testing::read_file(box / "root.log").find(kRunAsRoot) != std::string::npos; }))
      << "the apt run never began";
  other_look = std::async(std::launch::async, [&] {
    return run_wsl_bash("Ubuntu-24.04", false,
                        "touch " + bash_quote(began.string()) + "\nwhile [ -e " + bash_quote(user_hold.string()) +
                            " ]; do sleep 0.02; done\n",
                        [](const std::string&) {}, WslScriptLimits(services.pi_check_limit, std::nullopt));
  });
  // The root hold is released only after the other look has begun, so the apt run ends while the
  // other look still holds the default user's script file.
  ASSERT_TRUE(wait_for([&] { return fs::exists(began); })) << "the other look never began";
  fs::remove(root_hold);
  // Returns once the final check has given up within its 2-second limit; the other look is still
  // running.
  auto result = set_up.get();
  // Releasing the other look only now shows it was waited for, not interrupted: it must still
  // succeed.
  fs::remove(user_hold);
  EXPECT_TRUE(other_look.get().ok());
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.restartNeeded);
  EXPECT_EQ(result.message,
            "The set-up ran to its end, but the final check had to wait for another task in Linux (Ubuntu-24.04) that "
            "is still running. Check again once it has ended.");
  EXPECT_TRUE(result.env.busy);
  EXPECT_FALSE(result.env.unreachable);
}

// Both threads log into one vector, so the mutex keeps pushes from overlapping. Each run logs five
// lines: kAlready, kTools, the two apt lines and kChecking, ten in all.
TEST_F(PiInstall, ASecondRunWaitsForTheFirst) {
  installed("Ubuntu-24.04\n");
  std::mutex mutex;
  std::vector<std::string> timeline;
  auto run = [&](std::string who) {
    (void)pi_install_task("Ubuntu-24.04", [&](const std::string& line) {
      std::lock_guard lock(mutex);
      timeline.push_back(who + line);
    });
  };
  std::thread a(run, "A:"), b(run, "B:");
  a.join();
  b.join();
  ASSERT_EQ(timeline.size(), 10u);
  // Each run's five lines come together: one run ended before the other began.
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(timeline[i].substr(0, 2), timeline[0].substr(0, 2)) << i;
  for (std::size_t i = 6; i < 10; ++i) EXPECT_EQ(timeline[i].substr(0, 2), timeline[5].substr(0, 2)) << i;
  EXPECT_NE(timeline[0].substr(0, 2), timeline[5].substr(0, 2));
}

}  // namespace
}  // namespace pelk
