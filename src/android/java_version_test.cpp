#include "android/java_version.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pelk::android {
namespace {

TEST(JavaVersion, MajorVersionFromTheQuotedPiece) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> major;
  } cases[] = {
      {"openjdk version \"17.0.9\" 2023-10-17", 17},
      {"java version \"17\"", 17},
      {"openjdk version \"17-ea\"", 17},
      {"java version \"1.17.0\"", 17},
      {"java version \"1.8.0_392\"", 8},
      {"openjdk version \"21.0.1\" 2023-10-17 LTS", 21},
      {"openjdk version \"+17.0.2\"", 17},
      {"only one quote \"17.0.9 and no end", 17},
      {"version 17.0.9 without quotes", std::nullopt},
      {"empty \"\" piece", std::nullopt},
      {"java version \"1\"", std::nullopt},
      {"java version \"1.\"", std::nullopt},
      {"java version \"1.x\"", std::nullopt},
      {"java version \"abc\"", std::nullopt},
      {"java version \"4294967295\"", 4294967295u},
      {"java version \"4294967296\"", std::nullopt},
      {"java version \"++17\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(java_major_version(c.text), c.major) << c.text;
}

TEST(JavaVersion, ProbeReadsStandardOutputBeforeStandardError) {
  using Vars = std::vector<std::pair<std::string, std::string>>;
  testing::ScopedEnv env(Vars{{"PATH", testing::standin_path()},
                              {"PELK_JAVA_VERSION_TEXT", "openjdk version \"17.0.9\""},
                              {"JAVA_HOME", ""}});
  EXPECT_EQ(probe_java_major_version(), 17u);
  {
    testing::ScopedEnv first(Vars{{"PELK_JAVA_STDOUT", "Picked up \"11.0.2\" from the tool options"}});
    EXPECT_EQ(probe_java_major_version(), 11u);
  }
  testing::TempDir empty;
  testing::ScopedEnv missing(Vars{{"PATH", empty.path().string()}});
  EXPECT_EQ(probe_java_major_version(), std::nullopt);
}

}  // namespace
}  // namespace pelk::android
