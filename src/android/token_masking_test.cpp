#include "android/token_masking.h"

#include <gtest/gtest.h>

#include "engine/engine_test_support.h"

namespace pelk::android {
namespace {

TEST(TokenMasking, EveryOccurrenceShowsAsStars) {
  EXPECT_EQ(mask_secret("token tk_123 and tk_123tk_123", "tk_123"), "token *** and ******");
  EXPECT_EQ(mask_secret("nothing here", "tk_123"), "nothing here");
  EXPECT_EQ(mask_secret("STATUS TK_ABC1", "tk_abc1"), "STATUS ***");
  EXPECT_EQ(mask_secret("tk_12", "tk_123"), "tk_12");
  EXPECT_EQ(mask_secret("no secret set", ""), "no secret set");
}

TEST(TokenMasking, LinesReachTheLogMaskedStageAndProgressUnchanged) {
  engine::testing::RecordingSink recorded;
  engine::BuildLogger target(recorded);
  TokenMaskingSink masking(target, "s3cr3t");
  engine::BuildLogger logger(masking);
  logger.log_line("EXPO_TOKEN=s3cr3t is set");
  logger.sink().stage("Building on Expo");
  logger.sink().progress(30.0f);
  EXPECT_EQ(recorded.lines, (std::vector<std::string>{"EXPO_TOKEN=*** is set"}));
  EXPECT_EQ(recorded.stages, (std::vector<std::string>{"Building on Expo"}));
  EXPECT_EQ(recorded.progress_values, (std::vector<float>{30.0f}));
}

}  // namespace
}  // namespace pelk::android
