#include "platform/windows/taskkill.h"

#include <gtest/gtest.h>

namespace pelk::windows {
namespace {

TEST(Taskkill, KillsTheWholeTreeForcefully) {
  EXPECT_EQ(taskkill_command(4242), (std::vector<std::string>{"taskkill", "/PID", "4242", "/T", "/F"}));
  EXPECT_EQ(taskkill_command(4294967295u)[2], "4294967295");
}

}  // namespace
}  // namespace pelk::windows
