#include "platform/captured_text.h"

#include <gtest/gtest.h>

namespace pelk {
namespace {

TEST(CapturedText, BothOutputsInOrderAndReleased) {
  CapturedOutput captured;
  captured.out = "out \xFF";
  captured.err = "err";
  EXPECT_EQ(take_captured_text(captured, "\n"), "out \xEF\xBF\xBD\nerr");
  EXPECT_FALSE(captured.cut);
  EXPECT_TRUE(captured.out.empty());
  EXPECT_TRUE(captured.err.empty());
}

// Each output's text stops at the bound, however its bytes grow in decoding.
TEST(CapturedText, EachOutputWithinTheBound) {
  CapturedOutput captured;
  captured.out = std::string(8, '\xFF');
  captured.err = "abcdefgh";
  std::string text = take_captured_text(captured, "|", 8);
  EXPECT_EQ(text, "\xEF\xBF\xBD\xEF\xBF\xBD|abcdefgh");
  EXPECT_TRUE(captured.cut);
}

}  // namespace
}  // namespace pelk
