// The developer tools check through the harness: stand-in tools on PATH, the two package
// indexes on a loopback server, the Linux packages probe answered by the wsl.exe stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "support/loopback_server.h"
#include "support/test_support.h"
#include "support/tree_census.h"

namespace pelk {
namespace {

using testing::LoopbackServer;
using testing::TempDir;

// Builds a row exactly as the check's answer prints it compactly, keys in the same order, so rows
// compare as strings. The literal "null" for installed or latest stays bare JSON null; id and
// status go in without quoting by json::quoted.
std::string row(const std::string& id, const std::string& name, const std::string& installed,
                const std::string& latest, const std::string& status, const std::string& note) {
  auto text = [](const std::string& v) { return v == "null" ? v : json::quoted(v); };
  return "{\"id\":\"" + id + "\",\"name\":" + json::quoted(name) + ",\"installed\":" + text(installed) +
         ",\"latest\":" + text(latest) + ",\"status\":\"" + status + "\",\"note\":" + json::quoted(note) + "}";
}

const std::string kNodeNote = "Runs npm and every web build";
const std::string kNpmNote = "Installs each project's packages";
const std::string kRustNote = "Compiles the Tauri apps";
const std::string kPythonNote = "Used by Python image makers (for example Lintelbox)";
const std::string kJavaNote = "Android builds on this PC need JDK 17";
const std::string kDockerNote = "Update it from inside Docker Desktop";

// Each test gets a fresh sandbox, loopback server and three folders: answers holds the replies for
// the root-run probe, record receives what the tools log, and bin comes first on PATH.
class ToolsCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(answers.path());
    std::filesystem::create_directories(bin.path());
  }
  void with_python() {
    // Only tests calling this have a python3 in bin; the test without it expects the python row as
    // missing.
    std::filesystem::create_symlink(std::filesystem::path(PELK_STANDINS_DIR) / "python3-standin", bin / "python3");
  }
  // The check's rows, each a compact JSON object.
  std::vector<std::string> check(std::vector<std::pair<std::string, std::string>> env = {}) {
    // The machine's JAVA_HOME must not decide; a test's own comes after this and wins.
    env.insert(env.begin(), {"JAVA_HOME", ""});
    // Appended after the test's own, so the indexes always point at the loopback server and the
    // logs at record.
    env.insert(env.end(), {{"PELK_HARNESS_NODE_BASE", server.http_base()},
                           {"PELK_HARNESS_NPM_BASE", server.http_base()},
                           {"PELK_WSL_ROOT_ANSWERS", answers.path().string()},
                           {"PELK_WSL_ROOT_LOG", (record / "root").string()},
                           {"STANDIN_DIR", record.path().string()}});
    // bin leads PATH, so a script written there takes the place of the shared tool of the same
    // name.
    auto run = testing::run_harness(box, {testing::call(1, "tools_check")},
                                    bin.path().string() + ":" + testing::standin_path(), env);
    std::vector<std::string> rows;
    // The rows are the "value" array of the answer to call 1; anything else fails with the whole
    // answer printed.
    const json::Value* value = run.answer(1).find("value");
    if (!value || !value->is_array()) {
      ADD_FAILURE() << json::write_compact(run.answer(1));
      return rows;
    }
    for (const auto& r : value->as_array()) rows.push_back(json::write_compact(r));
    return rows;
  }
  testing::Sandbox box;
  LoopbackServer server;
  TempDir answers, record, bin;
};

// With a distribution present there are seven rows: the first LTS entry, v20.12.0, beats the
// installed 20.11.1, so node reads update with the "v" dropped, and UPGRADABLE:3 becomes "3
// update(s)".
TEST_F(ToolsCheck, EveryRowWithWslAndNoHeaderOfOurs) {
  server.route("/dist/index.json", 200,
               R"([{"version":"v21.6.0","lts":false},{"version":"v20.12.0","lts":"Iron"},{"version":"v18.0.0","lts":"H"}])");
  server.route("/npm/latest", 200, R"({"name":"npm","version":"10.5.0"})");
  testing::write_file(answers / "UPGRADABLE", "0\nUPGRADABLE:3\n");
  with_python();
  EXPECT_EQ(check(), (std::vector<std::string>{
                         row("node", "Node.js (LTS)", "20.11.1", "20.12.0", "update", kNodeNote),
                         row("npm", "npm", "10.2.4", "10.5.0", "update", kNpmNote),
                         row("rust", "Rust (stable)", "1.76.0", "1.76.0", "ok", kRustNote),
                         row("apt", "Linux packages (Ubuntu-24.04)", "out of date", "3 update(s)", "update",
                             "Used by Raspberry Pi image builds"),
                         row("python", "Python", "3.11.2", "null", "info", kPythonNote),
                         row("java", "Java", "17.0.9", "null", "info", kJavaNote),
                         row("docker", "Docker", "24.0.7", "null", "info", kDockerNote),
                     }));
  // Both indexes are asked side by side, in either order.
  auto seen = server.requests();
  // Exactly two requests, each index once.
  ASSERT_EQ(seen.size(), 2u);
  std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  EXPECT_EQ(seen[0].path, "/dist/index.json");
  EXPECT_EQ(seen[1].path, "/npm/latest");
  for (const auto& r : seen) {
    // No User-Agent, and no header beyond Host and Accept.
    EXPECT_EQ(r.header("User-Agent"), std::nullopt) << r.path;
    for (const auto& [name, value] : r.headers)
      EXPECT_TRUE(name == "Host" || name == "Accept") << "header of ours: " << name << ": " << value;
  }
}

// An empty distribution list drops the apt row, leaving six. A 404 and a body with leading bytes
// the parser refuses both give latest null and status unknown, while node and npm still report
// what is installed.
TEST_F(ToolsCheck, WithoutWslSixRowsAndDegradedProbes) {
  server.route("/dist/index.json", 404, "no");
  server.route("/npm/latest", 200, "\xEF\xBB\xBF{\"version\":\"10.5.0\"}");  // a mark: unparsable here
  EXPECT_EQ(check({{"PELK_WSL_DISTROS", ""},
                   {"PELK_RUSTC_EXIT", "1"},
                   {"PELK_JAVA_VERSION_TEXT", "'java' is not recognized as an internal or external command"},
                   {"PELK_DOCKER_EXIT", "1"}}),
            (std::vector<std::string>{
                row("node", "Node.js (LTS)", "20.11.1", "null", "unknown", kNodeNote),
                row("npm", "npm", "10.2.4", "null", "unknown", kNpmNote),
                row("rust", "Rust (stable)", "null", "null", "missing", kRustNote),
                row("python", "Python", "null", "null", "missing", kPythonNote),
                row("java", "Java", "null", "null", "missing", kJavaNote),
                row("docker", "Docker", "null", "null", "missing", kDockerNote),
            }));
  // rustc failing means rustup is never run, so record/log stays empty.
  EXPECT_EQ(testing::read_file(record / "log"), "") << "rustup is not asked without rustc";
  EXPECT_FALSE(std::filesystem::exists(record / "root")) << "nothing ran as root";
}

// The configured name is trimmed but keeps its lower case in the apt row. The first LTS entry has
// a null version, so node's latest is null and unknown rather than v18.0.0. npm at 10.2.4 on both
// sides reads ok; rust's latest 1.77.0 comes from rustup's line, installed 1.76.0 from rustc.
TEST_F(ToolsCheck, ConfiguredNameAndTheFirstLtsDecide) {
  testing::write_file(box.settings_file(), R"({"wslDistro":"  ubuntu-24.04 "})");
  server.route("/dist/index.json", 200,
               R"([{"version":"v21.6.0","lts":false},{"lts":"Iron","version":null},{"version":"v18.0.0","lts":"H"}])");
  server.route("/npm/latest", 200, R"({"version":"10.2.4"})");
  testing::write_file(answers / "UPGRADABLE", "0\nUPGRADABLE:0\n");
  auto rows = check({{"PELK_NODE_VERSION", "v22.1.0"},
                     {"PELK_RUSTUP_CHECK",
                      "stable-x86_64-pc-windows-msvc - Update available : 1.75.0 -> 1.77.0 (2024-03-21)\n"
                      "rustup - Up to date : 1.26.0"},
                     {"PELK_JAVA_VERSION_TEXT", "openjdk version \"21\" 2023-09-19"}});
  // Index 3 is apt because a distribution is configured, so java sits at index 5.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], row("node", "Node.js (LTS)", "22.1.0", "null", "unknown", kNodeNote));
  EXPECT_EQ(rows[1], row("npm", "npm", "10.2.4", "10.2.4", "ok", kNpmNote));
  EXPECT_EQ(rows[2], row("rust", "Rust (stable)", "1.76.0", "1.77.0", "update", kRustNote));
  EXPECT_EQ(rows[3], row("apt", "Linux packages (ubuntu-24.04)", "up to date", "null", "ok",
                         "Used by Raspberry Pi image builds"));
  EXPECT_EQ(rows[5], row("java", "Java", "21", "null", "info", kJavaNote));
}

// rustup before 1.28 answers with 0 either way and capitalises; later ones answer an available
// update with 100 and write lower case. 1 is an error, whatever was printed before it.
TEST_F(ToolsCheck, RustRowFromOldAndNewRustup) {
  struct Case {
    const char* what;
    std::string output, exit_code, latest, status;
  };
  const Case cases[] = {
      {"old, up to date",
       "stable-x86_64-pc-windows-msvc - Up to date : 1.76.0 (2024-02-04)\nrustup - Up to date : 1.26.0", "0",
       "1.76.0", "ok"},
      {"old, update", "stable-x86_64-pc-windows-msvc - Update available : 1.76.0 -> 1.77.0 (2024-03-21)", "0",
       "1.77.0", "update"},
      {"new, up to date",
       "stable-x86_64-unknown-linux-gnu - up to date: 1.76.0 (07dca489a 2024-02-04)\nrustup - up to date: 1.28.2",
       "0", "1.76.0", "ok"},
      {"new, update",
       "stable-x86_64-unknown-linux-gnu - update available: 1.76.0 (07dca489a 2024-02-04) -> 1.77.0 (aedd173a2 "
       "2024-03-17)\nrustup - up to date: 1.28.2",
       "100", "1.77.0", "update"},
      {"error", "stable-x86_64-unknown-linux-gnu - up to date: 1.76.0 (07dca489a 2024-02-04)\nerror: no network",
       "1", "null", "unknown"},
  };
  // installed stays 1.76.0 in each case, taken from rustc; only latest and status follow rustup's
  // text and exit code, so exit 1 after an up-to-date line still gives null and unknown.
  for (const Case& c : cases) {
    auto rows = check({{"PELK_WSL_DISTROS", ""}, {"PELK_RUSTUP_CHECK", c.output}, {"PELK_RUSTUP_CHECK_EXIT", c.exit_code}});
    // No distribution, so six rows with rust at index 2.
    ASSERT_EQ(rows.size(), 6u) << c.what;
    EXPECT_EQ(rows[2], row("rust", "Rust (stable)", "1.76.0", c.latest, c.status, kRustNote)) << c.what;
  }
}

// The row checks the java the Android build runs: JAVA_HOME's whenever that is set, and only
// then does the note speak of JAVA_HOME. The version comes from the version line, whatever
// "Picked up" line the JVM prints before it.
TEST_F(ToolsCheck, JavaRowChecksTheJavaTheBuildRuns) {
  // Passed as JAVA_TOOL_OPTIONS so the JAVA_HOME script prints a "Picked up" line before its
  // version line; its quotes and spaces must not be taken for the version.
  const std::string picked_up = "-Djava.io.tmpdir=\"D:\\build temp\"";
  const std::string not_found = "'java' is not recognized as an internal or external command";
  struct Case {
    const char* name;
    const char* home_java;  // the version JAVA_HOME's bin/java names; "" for a JAVA_HOME without one
    bool home_set;
    std::string path_java;  // what java on PATH prints
    std::string installed, status, note;
  } cases[] = {
      {"17 on PATH, tool options", "", false, "openjdk version \"17.0.9\" 2023-10-17", "17.0.9", "info", kJavaNote},
      {"17 in JAVA_HOME, none on PATH", "17.0.15", true, not_found, "17.0.15", "info", kJavaNote},
      {"25 in JAVA_HOME, 17 on PATH", "25.0.1", true, "openjdk version \"17.0.9\"", "25.0.1", "info",
       "Android builds on this PC run the Java in JAVA_HOME (@HOME@) and need JDK 17: point JAVA_HOME at one"},
      {"a JAVA_HOME without java, 17 on PATH", "", true, "openjdk version \"17.0.9\"", "null", "missing",
       "Android builds on this PC run the Java in JAVA_HOME (@HOME@), where none was found: point JAVA_HOME at a "
       "JDK 17"},
      {"no java anywhere", "", false, not_found, "null", "missing", kJavaNote},
      {"25 on PATH", "", false, "openjdk version \"25.0.1\"", "25.0.1", "info", kJavaNote},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir jdk;
    // Only cases naming a version get a bin/java script, which writes to stderr the "Picked up"
    // line when JAVA_TOOL_OPTIONS is set, then the version line.
    if (*c.home_java) {
      std::filesystem::create_directories(jdk / "bin");
      testing::write_file(jdk / "bin/java",
                          std::string("#!/bin/sh\n"
                                      "[ -n \"${JAVA_TOOL_OPTIONS+set}\" ] && "
                                      "echo \"Picked up JAVA_TOOL_OPTIONS: $JAVA_TOOL_OPTIONS\" >&2\n"
                                      "echo 'openjdk version \"") +
                              c.home_java + "\" 2025-04-15' >&2\n");
      // owner_all replaces the mode, making the script executable.
      std::filesystem::permissions(jdk / "bin/java", std::filesystem::perms::owner_all);
    }
    // Each case has a new JDK folder, so @HOME@ in the expected note is swapped for its path; 6 is
    // the length of "@HOME@".
    std::string home = jdk.path().string();
    std::string note = c.note;
    if (auto at = note.find("@HOME@"); at != std::string::npos) note.replace(at, 6, home);
    // An empty JAVA_HOME counts as unset: the "17 on PATH" case reads java from PATH with the
    // default note.
    auto rows = check({{"PELK_WSL_DISTROS", ""},
                       {"JAVA_HOME", c.home_set ? home : ""},
                       {"JAVA_TOOL_OPTIONS", picked_up},
                       {"PELK_JAVA_VERSION_TEXT", c.path_java}});
    ASSERT_EQ(rows.size(), 6u);
    // No apt row, so java is index 4.
    EXPECT_EQ(rows[4], row("java", "Java", c.installed, "null", c.status, note));
  }
}

// A version command that never ends costs its row, not the check: past the limit it is
// stopped with what it started and its row reads "Could not check" ("unknown"); the next
// Python is still asked.
TEST_F(ToolsCheck, AProbeThatNeverEndsCannotBeChecked) {
  // Each script in bin starts a background sleep, appends its own pid and the sleep's to pids, and
  // waits, so node, rustup, python3, java and docker all hang; npm and rustc are untouched, which
  // is why npm reads update and rust keeps 1.76.0.
  server.route("/dist/index.json", 200, R"([{"version":"v20.12.0","lts":"Iron"}])");
  server.route("/npm/latest", 200, R"({"version":"10.5.0"})");
  TempDir pids;
  for (const char* name : {"node", "rustup", "python3", "java", "docker"})
    testing::write_file(bin / name, "#!/bin/sh\nsleep 300 &\necho \"$$ $!\" >> '" + (pids / "pids").string() +
                                        "'\nwait\n");
  for (const char* name : {"node", "rustup", "python3", "java", "docker"})
    std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
  // python3 hangs but python links to a working script, so the python row still reads 3.11.2 once
  // python3 is given up.
  std::filesystem::create_symlink(std::filesystem::path(PELK_STANDINS_DIR) / "python3-standin", bin / "python");
  EXPECT_EQ(check({{"PELK_WSL_DISTROS", ""}, {"PELK_HARNESS_PROBE_SECS", "5"}}),
            (std::vector<std::string>{
                row("node", "Node.js (LTS)", "null", "20.12.0", "unknown", kNodeNote),
                row("npm", "npm", "10.2.4", "10.5.0", "update", kNpmNote),
                row("rust", "Rust (stable)", "1.76.0", "null", "unknown", kRustNote),
                row("python", "Python", "3.11.2", "null", "info", kPythonNote),
                row("java", "Java", "null", "null", "unknown", kJavaNote),
                row("docker", "Docker", "null", "null", "unknown", kDockerNote),
            }));
  std::istringstream started(testing::read_file(pids / "pids"));
  std::vector<pid_t> ids;
  for (pid_t p; started >> p;) ids.push_back(p);
  EXPECT_FALSE(ids.empty());
  // Each shell and each sleep must end within process_ends' five seconds, so stopping a probe
  // reached what it started in the background too.
  for (pid_t p : ids) EXPECT_TRUE(testing::process_ends(p)) << p;
}

// The version commands run side by side: with all of them hanging the check takes about one
// limit, not one for each, and the rows keep their order.
TEST_F(ToolsCheck, ProbesThatAllHangCostAboutOneLimit) {
  server.route("/dist/index.json", 200, R"([{"version":"v20.12.0","lts":"Iron"}])");
  server.route("/npm/latest", 200, R"({"version":"10.5.0"})");
  // All six tools run one script that lists its processes in record/tree, named by HUNG_TREE, and
  // hangs.
  for (const char* name : {"node", "npm", "rustc", "python3", "java", "docker"})
    std::filesystem::create_symlink(std::filesystem::path(PELK_STANDINS_DIR) / "hung-tree", bin / name);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(check({{"PELK_WSL_DISTROS", ""}, {"PELK_HARNESS_PROBE_SECS", "3"}, {"HUNG_TREE", (record / "tree").string()}}),
            (std::vector<std::string>{
                row("node", "Node.js (LTS)", "null", "20.12.0", "unknown", kNodeNote),
                row("npm", "npm", "null", "10.5.0", "unknown", kNpmNote),
                row("rust", "Rust (stable)", "null", "null", "unknown", kRustNote),
                row("python", "Python", "null", "null", "unknown", kPythonNote),
                row("java", "Java", "null", "null", "unknown", kJavaNote),
                row("docker", "Docker", "null", "null", "unknown", kDockerNote),
            }));
  // One after another they would take six limits, 18 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(12));
  // A timeout of 0 requires the file to exist already once the check has answered; twelve lines
  // means each of the six tools left two.
  auto hung = testing::wait_for_tree(record / "tree", std::chrono::milliseconds(0));
  EXPECT_EQ(hung.size(), 12u);
  // still_there compares start times, so a reused pid is not reported; "none" means every listed
  // process has ended and been reaped.
  EXPECT_EQ(testing::describe(testing::still_there(hung)), "none");
}

// A tool that has printed its version and ended answers with it, though a child it left keeps
// its output open; the child is stopped.
TEST_F(ToolsCheck, AVersionFromAToolThatEndedCountsWhateverItLeftRunning) {
  server.route("/dist/index.json", 200, R"([{"version":"v20.12.0","lts":"Iron"}])");
  server.route("/npm/latest", 200, R"({"version":"10.5.0"})");
  // node prints its version, starts the hanging tree in the background and ends once the tree file
  // has content, while the tree keeps node's output open.
  testing::write_file(bin / "node",
                      "#!/bin/sh\necho v20.11.0\nhung-tree &\n"
                      "while [ ! -s \"$HUNG_TREE\" ]; do sleep 0.01; done\n");
  std::filesystem::permissions(bin / "node", std::filesystem::perms::owner_all);
  // The version node printed before ending still counts: 20.11.0 against 20.12.0 gives update.
  auto rows = check({{"PELK_WSL_DISTROS", ""}, {"PELK_HARNESS_PROBE_SECS", "5"}, {"HUNG_TREE", (record / "tree").string()}});
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], row("node", "Node.js (LTS)", "20.11.0", "20.12.0", "update", kNodeNote));
  auto left = testing::wait_for_tree(record / "tree", std::chrono::milliseconds(0));
  // The tree's two processes are listed, and both must be gone.
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(testing::describe(testing::still_there(left)), "none");
}

// A name with a space gets no apt row and nothing runs as root, so record/root never appears,
// though the distribution list holds that same name and UPGRADABLE has a reply.
TEST_F(ToolsCheck, AnInvalidDistributionNameHasNoRow) {
  testing::write_file(box.settings_file(), R"({"wslDistro":"Ubuntu 24.04"})");
  testing::write_file(answers / "UPGRADABLE", "0\nUPGRADABLE:3\n");
  auto rows = check({{"PELK_WSL_DISTROS", "Ubuntu 24.04"}});
  ASSERT_EQ(rows.size(), 6u);
  for (const auto& r : rows) EXPECT_EQ(r.find("\"apt\""), std::string::npos) << r;
  EXPECT_FALSE(std::filesystem::exists(record / "root"));
}

}  // namespace
}  // namespace pelk
