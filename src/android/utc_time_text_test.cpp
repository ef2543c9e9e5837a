#include "android/utc_time_text.h"

#include <gtest/gtest.h>

#include <regex>

namespace pelk::android {
namespace {

TEST(UtcTimeText, CalendarAndLeapYears) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01 00:00 UTC"},
      {-5, "1970-01-01 00:00 UTC"},
      {1709251140, "2024-02-29 23:59 UTC"},
      {1709251200, "2024-03-01 00:00 UTC"},
      {951782400, "2000-02-29 00:00 UTC"},    // 2000 is a leap year (divisible by 400)
      {4107542400, "2100-03-01 00:00 UTC"},   // 2100 is not: 28 February is followed by March
      {4107542340, "2100-02-28 23:59 UTC"},
      {1741338300, "2025-03-07 09:05 UTC"},
      {1735689599, "2024-12-31 23:59 UTC"},
      {253402300799, "9999-12-31 23:59 UTC"},
  };
  for (const auto& c : cases) EXPECT_EQ(utc_time_text(c.seconds), c.text) << c.seconds;
}

TEST(UtcTimeText, NowHasTheShape) {
  EXPECT_TRUE(std::regex_match(utc_now_text(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d UTC)"))) << utc_now_text();
}

}  // namespace
}  // namespace pelk::android
