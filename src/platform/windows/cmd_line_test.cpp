#include "platform/windows/cmd_line.h"

#include <gtest/gtest.h>

namespace pelk::windows {
namespace {

TEST(CmdCommand, PutsCmdSlashCBeforeTheWords) {
  EXPECT_EQ(cmd_command({"npm", "run", "tauri", "build"}),
            (std::vector<std::string>{"cmd", "/C", "npm", "run", "tauri", "build"}));
  EXPECT_EQ(cmd_command({}), (std::vector<std::string>{"cmd", "/C"}));
}

}  // namespace
}  // namespace pelk::windows
