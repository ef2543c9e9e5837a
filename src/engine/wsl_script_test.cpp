#include "engine/wsl_script.h"

#include <gtest/gtest.h>

#include "engine/engine_test_support.h"
#include "support/test_support.h"

namespace pelk::engine {
namespace {

TEST(WslPath, Table) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"C:\\Users\\Ann\\Build", "/mnt/c/Users/Ann/Build"},
      {"d:/x/y", "/mnt/d/x/y"},
      {"\\\\server\\share\\x", "//server/share/x"},
      {"C:", "C:"},
      {"1:\\x", "1:/x"},
      {"/home/ann/b", "/home/ann/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(wsl_path(c.in), c.want) << c.in;
}

TEST(BashQuote, Table) {
  EXPECT_EQ(bash_quote("it's"), "'it'\\''s'");
  EXPECT_EQ(bash_quote(""), "''");
  EXPECT_EQ(bash_quote("$(rm -rf /) `x` \"y\""), "'$(rm -rf /) `x` \"y\"'");
}

TEST(RunWslScript, StoresTheScriptThenRunsIt) {
  pelk::testing::TempDir dir;
  pelk::testing::ScopedEnv env({{"PATH", pelk::testing::standin_path()},
                                {"PELK_WSL_HOME", (dir / "home").string()},
                                {"PELK_WSL_DISTROS", "Ubuntu-24.04"}});
  testing::TestContext test(dir.path());
  testing::RecordingSink sink;
  BuildLogger logger(sink);
  auto ctx = test.context();
  ProgressTracker tracker(20, 20, 22, 60, TrackerKind::PiGen);
  KeptLines captured;
  auto outcome = run_wsl_script(ctx, logger, "Ubuntu-24.04", "echo stored; exit 4\n", tracker, &captured);
  EXPECT_EQ(outcome.message, "`build in Linux` failed (exit code 4)");
  EXPECT_EQ(captured.lines(), std::vector<std::string>{"stored"});
  EXPECT_EQ(pelk::testing::read_file(dir / "home/.pelk-builder-pi.sh"), "echo stored; exit 4\n");

  auto unknown = run_wsl_script(ctx, logger, "Nope", "echo x\n", tracker, &captured);
  EXPECT_EQ(unknown.message, "`store build script` failed (exit code 255)");
}

TEST(RunWslScript, WithoutWslTheStartErrorIsGiven) {
  pelk::testing::TempDir dir;
  pelk::testing::ScopedEnv env({{"PATH", (dir / "empty").string()}});
  testing::TestContext test(dir.path());
  testing::RecordingSink sink;
  BuildLogger logger(sink);
  auto ctx = test.context();
  ProgressTracker tracker(20, 20, 22, 60, TrackerKind::PiGen);
  auto outcome = run_wsl_script(ctx, logger, "Ubuntu-24.04", "echo x\n", tracker);
  EXPECT_EQ(outcome.message, std::string(kWslStartError) + " (No such file or directory (os error 2))");
}

}  // namespace
}  // namespace pelk::engine
