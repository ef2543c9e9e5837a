// Builds whose Linux or Python stops answering, through the harness: every command a build
// runs there has a limit or ends with a cancel, so the build ends (cancelled, or failed with a
// sentence saying that Linux or Python did not answer), nothing of the hung commands is left
// running, the next build can start and the harness ends once its input closes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/engine_test_support.h"
#include "support/harness_session.h"
#include "support/test_support.h"
#include "support/tree_census.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Far below the 300 s that a hung stand-in sleeps and that the long limits give, far above
// the 5 s short limits (which are well above what a healthy stand-in takes on a loaded machine).
constexpr milliseconds kAnswerBound{30000};

const fs::path kFixture = fs::path(PELK_SOURCE_DIR) / "tests/fixtures/pi-gen";

const std::string kLinuxUnanswered =
    "Linux (Ubuntu-24.04) did not answer. Restart it by running wsl --shutdown in a Command Prompt, or restart the "
    "PC, then try again.";
const std::string kCleanUpUnanswered = "Linux (Ubuntu-24.04) did not answer, so the clean-up in Linux stopped.";
const std::string kStopping = "Stopping the Docker build...";

struct HungCase {
  std::string name;
  enum Kind { PiGen, ImageMaker, Scripts } kind = PiGen;
  // The wsl.exe calls matching hung_call hang (with hung_word, only once a stored script holds
  // it); with hung_python, `python3 --version` hangs. Until hung_off exists.
  std::string hung_call, hung_word;
  bool hung_python = false;
  std::string docker_info = "ok";
  std::string probe_secs = "5";  // 300: no limit ends anything within the tests' bounds
  int cancels = 0;               // one once each of the first hung commands hangs
  std::size_t hung_commands = 1;
  std::string status, error = "null";
  std::vector<std::string> log;  // lines the log holds
  std::vector<std::string> not_log;
};

void PrintTo(const HungCase& c, std::ostream* os) { *os << c.name; }

class HungBuild : public ::testing::TestWithParam<HungCase> {
 protected:
  void SetUp() override {
    fs::create_directories(bin.path());
    // The stored scripts the stand-in keeps: root's, and the default user's of the looks and
    // of the build.
    testing::write_file(bin / "wsl.exe",
                        "#!/bin/sh\n"
                        "[ -e \"$HUNG_OFF\" ] && exec '" PELK_STANDINS_DIR "/wsl.exe' \"$@\"\n"
                        "case \"$*\" in\n"
                        "  $HUNG_CALL)\n"
                        "    if [ -z \"${HUNG_WORD:-}\" ] || grep -qs \"$HUNG_WORD\" \"$PELK_WSL_ROOT_LOG.script\" "
                        "\"$PELK_WSL_HOME/.pelk-builder-env.sh\" \"$PELK_WSL_HOME/.pelk-builder-pi.sh\"; then\n"
                        "      exec hung-tree\n"
                        "    fi ;;\n"
                        "esac\n"
                        "exec '" PELK_STANDINS_DIR "/wsl.exe' \"$@\"\n");
    testing::write_file(bin / "python3",
                        "#!/bin/sh\n"
                        "[ \"$1\" = --version ] && [ -n \"${HUNG_PYTHON:-}\" ] && [ ! -e \"$HUNG_OFF\" ] && exec hung-tree\n"
                        "exec '" PELK_STANDINS_DIR "/python3-standin' \"$@\"\n");
    for (const char* name : {"wsl.exe", "python3"}) fs::permissions(bin / name, fs::perms::owner_all);
    fs::create_directories(linux_side / "home");
    std::vector<std::pair<std::string, std::string>> pi_entries;
    for (const auto& entry : fs::recursive_directory_iterator(kFixture))
      if (entry.is_regular_file())
        pi_entries.emplace_back("pi-image/" + fs::relative(entry.path(), kFixture).string(),
                                testing::read_file(entry.path()));
    engine::testing::write_stored_zip(pi_zip, pi_entries);
    engine::testing::write_stored_zip(maker_zip, {{"sensor/build_image.py", "print(1)"}, {"sensor/payload/x", "x"}});
    engine::testing::write_stored_zip(scripts_zip, {{"tool/install.sh", "echo hi\n"}});
  }

  std::vector<std::pair<std::string, std::string>> env(const HungCase& c) {
    auto vars = box.env(bin.path().string() + ":" + testing::standin_path());
    vars.insert(vars.end(), {{"HUNG_CALL", c.hung_call},
                             {"HUNG_WORD", c.hung_word},
                             {"HUNG_PYTHON", c.hung_python ? "1" : ""},
                             {"HUNG_TREE", tree.string()},
                             {"HUNG_OFF", hung_off.string()},
                             {"PELK_HARNESS_PROBE_SECS", c.probe_secs},
                             {"PELK_DOCKER_INFO", c.docker_info},
                             {"PELK_DOCKER_STATE", (linux_side / "docker").string()},
                             {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
                             {"PELK_WSL_HOME", (linux_side / "home").string()},
                             {"PELK_WSL_PATH", testing::standin_linux_path()},
                             {"PELK_WSL_ROOT_LOG", (linux_side / "root.log").string()},
                             {"PELK_WSL_ROOT_ANSWERS", (linux_side / "answers").string()}});
    return vars;
  }

  // The processes of the first count hung commands (each a stand-in and its sleep), once all
  // are written down; fewer when they do not come within the bound.
  std::vector<testing::TreeProcess> hung(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerBound;
    for (;;) {
      auto processes = testing::wait_for_tree(tree, milliseconds(0));
      if (processes.size() >= 2 * count || std::chrono::steady_clock::now() >= deadline) return processes;
      std::this_thread::sleep_for(milliseconds(5));
    }
  }

  std::string drop_call(long long id, const HungCase& c) {
    return testing::call(id, "drop_files",
                         R"({"project":"P","paths":[)" + json::quoted(zip_of(c.kind).string()) + "]}");
  }

  testing::Sandbox box;
  testing::TempDir bin, linux_side;
  fs::path tree = box.dir / "tree";
  fs::path hung_off = box.dir / "answering";  // once it exists, Linux and Python answer again
  fs::path pi_zip = box.dir / "pi-image-1.0.3.zip";
  fs::path maker_zip = box.dir / "sensor-1.0.0.zip";
  fs::path scripts_zip = box.dir / "tool-1.0.0.zip";
  const fs::path& zip_of(HungCase::Kind kind) const {
    return kind == HungCase::PiGen ? pi_zip : kind == HungCase::ImageMaker ? maker_zip : scripts_zip;
  }
};

// The build's log lines printed so far.
std::vector<std::string> build_log(testing::HarnessSession& harness) {
  std::vector<std::string> lines;
  for (const auto& payload : harness.printed_events("build-log")) lines.push_back(payload.find("line")->as_string());
  return lines;
}

std::string text_of(const json::Value* value) {
  if (!value) return "missing";
  return value->is_string() ? value->as_string() : json::write_compact(*value);
}

TEST_P(HungBuild, EndsAndLeavesNothingRunning) {
  const HungCase& c = GetParam();
  testing::HarnessSession harness(PELK_HARNESS, env(c));
  ASSERT_EQ(harness.error(), "");
  harness.send(testing::call(1, "create_project", R"({"name":"P"})"));
  ASSERT_TRUE(harness.answer(1, kAnswerBound));
  harness.send(drop_call(2, c));
  auto dropped = harness.answer(2, kAnswerBound);
  ASSERT_TRUE(dropped && dropped->find("value")) << (dropped ? json::write_compact(*dropped) : "no answer");
  ASSERT_TRUE(dropped->find("value")->find("building")->as_bool()) << json::write_compact(*dropped);
  const std::string id = dropped->find("value")->find("meta")->find("id")->as_string();

  long long call_id = 3;
  for (int n = 1; n <= c.cancels; ++n) {
    ASSERT_GE(hung(n).size(), 2u * n) << "hung command " << n << " never started";
    harness.send(testing::call(call_id, "cancel_build"));
    ASSERT_TRUE(harness.answer(call_id++, kAnswerBound)) << "cancel " << n << " did not answer";
  }
  auto finished = harness.build_finished(id, kAnswerBound);
  ASSERT_TRUE(finished) << "the build did not end";
  const json::Value& meta = *finished->find("payload");
  EXPECT_EQ(text_of(meta.find("status")), c.status);
  EXPECT_EQ(text_of(meta.find("error")), c.error);
  auto lines = build_log(harness);
  std::string log;
  for (const auto& line : lines) log += line + "\n";
  for (const auto& line : c.log) EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << log;
  for (const auto& line : c.not_log) EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  auto processes = hung(c.hung_commands);
  EXPECT_EQ(processes.size(), 2 * c.hung_commands) << testing::describe(processes);
  EXPECT_EQ(testing::describe(testing::still_there(processes)), "none");

  // The slot is free: once Linux answers again the next build starts, and a cancel ends it
  // however far it got.
  testing::write_file(hung_off, "");
  harness.send(drop_call(call_id, c));
  auto again = harness.answer(call_id++, kAnswerBound);
  ASSERT_TRUE(again && again->find("value")) << (again ? json::write_compact(*again) : "no answer");
  EXPECT_TRUE(again->find("value")->find("building")->as_bool()) << json::write_compact(*again);
  harness.send(testing::call(call_id, "cancel_build"));
  EXPECT_TRUE(harness.answer(call_id++, kAnswerBound));
  EXPECT_TRUE(harness.build_finished(again->find("value")->find("meta")->find("id")->as_string(), kAnswerBound))
      << "the next build did not end";
  EXPECT_TRUE(harness.ends_once_input_closes(kAnswerBound));
  EXPECT_EQ(testing::describe(testing::still_there(testing::wait_for_tree(tree, milliseconds(0)))), "none");
}

// The image build's run, then everything else in Linux, hangs once the build script is stored.
const std::string kEveryExec = "*--exec*";
const std::string kBuildScriptWord = "Copying the project";

INSTANTIATE_TEST_SUITE_P(
    Table, HungBuild,
    ::testing::Values(
        HungCase{.name = "CleanUpAfterACancel",
                 .hung_call = kEveryExec,
                 .hung_word = kBuildScriptWord,
                 .cancels = 1,
                 // The Docker stop did not answer: the removal is not tried.
                 .hung_commands = 2,
                 .status = "cancelled",
                 .log = {kStopping, kCleanUpUnanswered, "===== CANCELLED ====="}},
        HungCase{.name = "ASecondCancelEndsTheCleanUp",
                 .hung_call = kEveryExec,
                 .hung_word = kBuildScriptWord,
                 .probe_secs = "300",
                 .cancels = 2,
                 .hung_commands = 2,
                 .status = "cancelled",
                 .log = {kStopping, "===== CANCELLED ====="},
                 .not_log = {kCleanUpUnanswered}},
        HungCase{.name = "DockerStart",
                 .hung_call = "*-u root --exec bash -c (service docker start*",
                 .docker_info = "ok down ok",
                 .status = "failed",
                 .error = kLinuxUnanswered,
                 .log = {"Docker is not running; trying to start it...", "===== FAILED: " + kLinuxUnanswered + " ====="}},
        HungCase{.name = "ACancelEndsTheDockerStart",
                 .hung_call = "*-u root --exec bash -c (service docker start*",
                 .docker_info = "ok down ok",
                 .probe_secs = "300",
                 .cancels = 1,
                 .status = "cancelled",
                 .log = {"===== CANCELLED ====="}},
        HungCase{.name = "StoringTheBuildScript",
                 .hung_call = "*--exec bash -c cat > *pelk-builder-pi.sh*",
                 .status = "failed",
                 .error = kLinuxUnanswered,
                 .log = {"===== FAILED: " + kLinuxUnanswered + " ====="}},
        // A script project's check is skipped, as where WSL cannot run it, and the zip is filed.
        HungCase{.name = "StoringTheScriptCheck",
                 .kind = HungCase::Scripts,
                 .hung_call = "*--exec bash -c cat > *pelk-builder-pi.sh*",
                 .status = "success",
                 .log = {"Could not run the checks (Linux (Ubuntu-24.04) did not answer). Skipped: Linux (WSL) is "
                         "needed to check PHP and shell files."}},
        HungCase{.name = "PythonsVersion",
                 .kind = HungCase::ImageMaker,
                 .hung_python = true,
                 .status = "failed",
                 .error = "Python did not answer: `python3 --version` did not finish. Check that it runs in a "
                          "Command Prompt and try again"},
        HungCase{.name = "ACancelEndsPythonsVersion",
                 .kind = HungCase::ImageMaker,
                 .hung_python = true,
                 .probe_secs = "300",
                 .cancels = 1,
                 .status = "cancelled",
                 .log = {"===== CANCELLED ====="}}),
    [](const ::testing::TestParamInfo<HungCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pelk
