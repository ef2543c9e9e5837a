#include "platform/windows/android_tools.h"

#include <gtest/gtest.h>

#include "platform/windows/cmd_line.h"

namespace pelk::windows {
namespace {

using Words = std::vector<std::string>;

TEST(AndroidTools, NodeScriptsRunThroughCmd) {
  EXPECT_EQ(eas_cli_command({"build:view", "0123abcd-ef", "--json"}),
            (Words{"cmd", "/C", "npx", "--yes", "eas-cli@latest", "build:view", "0123abcd-ef", "--json"}));
  EXPECT_EQ(cmd_command(gradle_wrapper_words()),
            (Words{"cmd", "/C", "gradlew.bat", "--console=plain", "assembleRelease"}));
  EXPECT_STREQ(kTscBelowRoot, "node_modules\\.bin\\tsc.cmd");
  EXPECT_STREQ(kSdkBelowLocalFolder, "Android\\Sdk");
}

}  // namespace
}  // namespace pelk::windows
