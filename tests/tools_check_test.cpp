// The developer tools check through the harness: stand-in tools on PATH, the two package
// indexes on a loopback server, the Linux packages probe answered by the wsl.exe stand-in.
#include <gtest/gtest.h>

#include "support/loopback_server.h"
#include "support/test_support.h"

namespace pelk {
namespace {

using testing::LoopbackServer;
using testing::TempDir;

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

class ToolsCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(answers.path());
    std::filesystem::create_directories(bin.path());
  }
  void with_python() {
    std::filesystem::create_symlink(std::filesystem::path(PELK_STANDINS_DIR) / "python3-standin", bin / "python3");
  }
  // The check's rows, each a compact JSON object.
  std::vector<std::string> check(std::vector<std::pair<std::string, std::string>> env = {}) {
    env.insert(env.end(), {{"PELK_HARNESS_NODE_BASE", server.http_base()},
                           {"PELK_HARNESS_NPM_BASE", server.http_base()},
                           {"PELK_WSL_ROOT_ANSWERS", answers.path().string()},
                           {"PELK_WSL_ROOT_LOG", (record / "root").string()},
                           {"STANDIN_DIR", record.path().string()}});
    auto run = testing::run_harness(box, {testing::call(1, "tools_check")},
                                    bin.path().string() + ":" + testing::standin_path(), env);
    std::vector<std::string> rows;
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
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/dist/index.json");
  EXPECT_EQ(seen[1].path, "/npm/latest");
  for (const auto& r : seen) {
    EXPECT_EQ(r.header("User-Agent"), std::nullopt) << r.path;
    for (const auto& [name, value] : r.headers)
      EXPECT_TRUE(name == "Host" || name == "Accept") << "header of ours: " << name << ": " << value;
  }
}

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
  EXPECT_EQ(testing::read_file(record / "log"), "") << "rustup is not asked without rustc";
  EXPECT_FALSE(std::filesystem::exists(record / "root")) << "nothing ran as root";
}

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
  for (const Case& c : cases) {
    auto rows = check({{"PELK_WSL_DISTROS", ""}, {"PELK_RUSTUP_CHECK", c.output}, {"PELK_RUSTUP_CHECK_EXIT", c.exit_code}});
    ASSERT_EQ(rows.size(), 6u) << c.what;
    EXPECT_EQ(rows[2], row("rust", "Rust (stable)", "1.76.0", c.latest, c.status, kRustNote)) << c.what;
  }
}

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
