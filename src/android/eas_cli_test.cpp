#include "android/eas_cli.h"

#include <gtest/gtest.h>

#include <sstream>

#include "android/eas_answers.h"
#include "engine/engine_test_support.h"
#include "support/test_support.h"

namespace pelk::android {
namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

TEST(EasCli, OutputTextIsBothStreamsCleaned) {
  testing::TempDir root, scenario;
  std::filesystem::create_directory(root / ".git");
  testing::write_file(scenario / "build-preview.out", std::string("\x1b[33mwarn\x1b[0m\0x\n", 16) + "[{\"id\":1}]");
  testing::write_file(scenario / "build-preview.err", "\xff error");
  testing::write_file(scenario / "build-preview.code", "3");
  testing::ScopedEnv env(Vars{{"PATH", testing::standin_path()}, {"PELK_NPX_SCENARIO", scenario.path().string()}});
  engine::testing::TestContext context(root.path());
  auto ctx = context.context();
  ToolEnvironment with_token;
  with_token.expo_token = "tk";
  auto answer = run_eas_cli(ctx, root.path(), with_token, {"build", "--profile", "preview"});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->exit_code, 3);
  EXPECT_EQ(answer->text, "warnx\n[{\"id\":1}]\n\xEF\xBF\xBD error");
  EXPECT_EQ(ctx.pid.load(), 0u);
  EXPECT_FALSE(answer->cut);
  EXPECT_NE(testing::read_file(scenario / "calls")
                .find("\ttk\t<unset>\t" + root.path().string() + "\t--yes eas-cli@latest build --profile preview\n"),
            std::string::npos);

  testing::TempDir empty;
  testing::ScopedEnv no_npx(Vars{{"PATH", empty.path().string()}});
  auto missing = run_eas_cli(ctx, root.path(), {}, {"build:view", "abcdefgh", "--json"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "Could not start npx (No such file or directory (os error 2)). Is Node.js installed and on your PATH?");
}

// A client that prints without end costs a bounded answer: what comes after the bound is read
// and dropped, so the client ends, and a JSON value at the front is still there.
TEST(EasCli, OnlyTheFrontOfAnEndlessAnswerIsKept) {
  const std::size_t more = kKeptBytesPerOutput + 600000;
  struct Case {
    std::string flood;      // the stand-in's flood of standard output, or none
    std::size_t err_bytes;  // printed on standard error beside the JSON answer
    std::optional<std::string> id;
    bool cut;
  } cases[] = {
      {"", 0, "build-preview-0001", false},
      {"after " + std::to_string(more), 0, "build-preview-0001", true},
      {"before " + std::to_string(more), 0, std::nullopt, true},
      {"", more, "build-preview-0001", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flood + " / " + std::to_string(c.err_bytes));
    testing::TempDir root, scenario;
    std::filesystem::create_directory(root / ".git");
    if (!c.flood.empty()) testing::write_file(scenario / "build-preview.flood", c.flood);
    if (c.err_bytes > 0) {
      testing::write_file(scenario / "build-preview.out", R"([{"id":"build-preview-0001"}])");
      testing::write_file(scenario / "build-preview.err", std::string(c.err_bytes, 'e'));
    }
    testing::ScopedEnv env(Vars{{"PATH", testing::standin_path()}, {"PELK_NPX_SCENARIO", scenario.path().string()}});
    engine::testing::TestContext context(root.path());
    auto answer = run_eas_cli(context.context(), root.path(), {}, {"build", "--profile", "preview"});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->exit_code, 0);
    EXPECT_EQ(answer->cut, c.cut);
    EXPECT_LE(answer->text.size(), 2 * kKeptBytesPerOutput + 1);
    EXPECT_EQ(started_build_id(answer->text), c.id);
  }
}

// A cancel that comes while eas-cli is being started finds no process id to stop yet: the run
// stops its own tree once the id is published, instead of waiting for a status question that
// may never end.
TEST(EasCli, ACancelBeforeTheIdIsPublishedStillEndsTheRun) {
  testing::TempDir root, scenario;
  // The question answers only once a file that nobody writes holds a word: 30 s at most.
  testing::write_file(scenario / "view-abcdefgh.1.await", "never " + (scenario / "nobody").string());
  testing::ScopedEnv env(Vars{{"PATH", testing::standin_path()}, {"PELK_NPX_SCENARIO", scenario.path().string()}});
  engine::testing::TestContext context(root.path());
  auto ctx = context.context();
  context.cancel = true;
  auto answer = run_eas_cli(ctx, root.path(), {}, {"build:view", "abcdefgh", "--json"});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->exit_code, 128 + 9);
  EXPECT_EQ(ctx.pid.load(), 0u);
}

// A status question that never answers ends with its time limit: eas-cli and what it started
// are stopped, and the answer says the limit ended it.
TEST(EasCli, ATimeLimitEndsAQuestionAndItsTree) {
  testing::TempDir root, scenario;
  testing::write_file(scenario / "view-abcdefgh.hang", "");
  testing::ScopedEnv env(Vars{{"PATH", testing::standin_path()}, {"PELK_NPX_SCENARIO", scenario.path().string()}});
  engine::testing::TestContext context(root.path());
  auto ctx = context.context();
  // Long enough for the stand-in to write down its tree first.
  auto answer = run_eas_cli(ctx, root.path(), {}, {"build:view", "abcdefgh", "--json"}, std::chrono::seconds(3));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->timed_out);
  EXPECT_EQ(answer->exit_code, 128 + 9);
  EXPECT_EQ(ctx.pid.load(), 0u);
  std::istringstream ids(testing::read_file(scenario / "view-abcdefgh.pids"));
  std::vector<pid_t> pids;
  for (pid_t p; ids >> p;) pids.push_back(p);
  ASSERT_EQ(pids.size(), 2u);
  for (pid_t p : pids) EXPECT_TRUE(testing::process_ends(p)) << p;
}

}  // namespace
}  // namespace pelk::android
