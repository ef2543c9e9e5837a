// The program users run carries no test machinery: the test build (pelk-builder-test) injects
// a script named by PELK_TEST_SCRIPT, serves "test:" commands and reports the main loop's
// lateness; pelk-builder has none of that code, whatever its environment holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "outside_actions.h"
#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;

TEST(ProgramForUsers, HoldsNoTestHooks) {
  const std::string users = read_text(PELK_BUILDER_FOR_USERS);
  const std::string tests = read_text(PELK_BUILDER);
  ASSERT_FALSE(users.empty());
  // The test build shows that these texts would be found if the code were there.
  for (const char* text : {"PELK_TEST_SCRIPT", "PELK_REPORT_LOOP_LATENCY", "test:print", "test:screenshot",
                           "test:quit", "main loop worst lateness"}) {
    EXPECT_EQ(users.find(text), std::string::npos) << text;
    EXPECT_NE(tests.find(text), std::string::npos) << text;
  }
}

TEST(ProgramForUsers, RunsNoTestScriptAndReportsNothing) {
  // Were it injected, the script would print as soon as the page is there, before the page's
  // own start-up calls.
  WindowSession session(R"JS(
    window.__PELK__.invoke("test:print", { text: "injected=" + location.href });
  )JS",
                        {{"PELK_REPORT_LOOP_LATENCY", "1"}},
                        {.program = PELK_BUILDER_FOR_USERS, .keep_stderr = true, .with_prelude = false});
  // The page's start-up lists the projects, which makes the library folder.
  fs::path library = session.root() / "home/Documents/Pelk Builder";
  ASSERT_TRUE(wait_until([&] { return fs::exists(library); })) << "the page did not start";
  ASSERT_TRUE(ask_window_to_close("Pelk Builder"));
  std::string printed;
  EXPECT_EQ(session.wait_exit(std::chrono::seconds(30), &printed), 0);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(read_text(session.stderr_file()).find("lateness"), std::string::npos) << read_text(session.stderr_file());
}

}  // namespace
}  // namespace pelk::testing
