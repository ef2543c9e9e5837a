// Closing the window quits the program: the looks it started that have a limit end with it,
// with everything they started, instead of running on after it is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "outside_actions.h"
#include "page_driving.h"
#include "support/tree_census.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;

// A Linux that takes every command and never answers: the cache's size and the tools
// check's count of package updates (as root) hang there.
TEST(Quit, ClosingTheWindowEndsTheLooksStillRunning) {
  ScratchDir bin("pelk-quit-bin-");
  ScratchDir linux_home("pelk-quit-home-");
  const fs::path tree = bin.path / "tree";
  {
    std::ofstream wsl(bin.path / "wsl.exe");
    wsl << "#!/bin/sh\n"
           "case \"$*\" in *'--exec bash -c bash'*) exec hung-tree ;; esac\n"
           "exec '" PELK_STANDINS_DIR "/wsl.exe' \"$@\"\n";
  }
  fs::permissions(bin.path / "wsl.exe", fs::perms::owner_all);
  const std::string standins = PELK_STANDINS_DIR;
  WindowSession session(R"JS(
    T.invoke("pi_cache_info");
    T.invoke("tools_check");
    await T.report("asked", true);
  )JS",
                        {{"PATH", bin.path.string() + ":" + standins + ":" + standins + "/../standin-tools"},
                         {"HUNG_TREE", tree.string()},
                         {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
                         {"PELK_WSL_HOME", linux_home.path.string()}});
  ASSERT_TRUE(session.report("asked").is_bool());
  std::vector<TreeProcess> hung;
  // Each hung look: the stand-in and its sleep.
  ASSERT_TRUE(wait_until([&] { return (hung = wait_for_tree(tree, std::chrono::milliseconds(0))).size() >= 4; }))
      << "the looks never reached Linux: " << describe(hung);
  ASSERT_TRUE(ask_window_to_close("Pelk Builder"));
  EXPECT_EQ(session.wait_exit(std::chrono::seconds(30)), 0);
  EXPECT_TRUE(wait_until([&] { return still_there(hung).empty(); })) << describe(still_there(hung));
}

}  // namespace
}  // namespace pelk::testing
