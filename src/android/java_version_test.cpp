#include "android/java_version.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pelk::android {
namespace {

TEST(JavaVersion, MajorVersionFromTheVersionLine) {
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
      {"java version \"17.0.9 and no end", 17},
      {"java version \"17.0.9\r\nOpenJDK Runtime Environment", 17},
      {"version 17.0.9 without quotes", std::nullopt},
      {"java version \"\" piece", std::nullopt},
      {"java version \"1\"", std::nullopt},
      {"java version \"1.\"", std::nullopt},
      {"java version \"1.x\"", std::nullopt},
      {"java version \"abc\"", std::nullopt},
      {"java version \"4294967295\"", 4294967295u},
      {"java version \"4294967296\"", std::nullopt},
      {"java version \"++17\"", std::nullopt},
      {"", std::nullopt},
      // Quoted text elsewhere counts for nothing: the JVM's "Picked up" lines (on managed PCs
      // JAVA_TOOL_OPTIONS often holds quotes), a quote before the word "version".
      {"Picked up JAVA_TOOL_OPTIONS: -Djava.io.tmpdir=\"D:\\build temp\"\nopenjdk version \"17.0.15\" 2025-04-15",
       17},
      {"Picked up _JAVA_OPTIONS: -Dname=\"a version \"25\"\"\r\nopenjdk version \"17.0.15\" 2025-04-15", 17},
      {"Picked up JAVA_TOOL_OPTIONS: -Dx=\"11\"", std::nullopt},
      {"\"11\" then java version \"17.0.9\"", 17},
      {"Error: \"11\" is not a java\nno version line", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(java_major_version(c.text), c.major) << c.text;
  EXPECT_EQ(java_version_text("Picked up JAVA_TOOL_OPTIONS: -Djava.io.tmpdir=\"D:\\build temp\"\n"
                              "openjdk version \"17.0.15\" 2025-04-15\nOpenJDK Runtime Environment"),
            "17.0.15");
}

// JAVA_HOME decides whenever it is set and not empty, its java found below its bin folder.
TEST(JavaVersion, TheJavaInUse) {
  using Vars = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* java_home;
    const char* program;
    bool from_java_home;
  } cases[] = {
      {"", "java", false},
      {"/opt/jdk 17", "/opt/jdk 17/bin/java", true},
      {"/opt/jdk-17/", "/opt/jdk-17/bin/java", true},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv env(Vars{{"JAVA_HOME", c.java_home}});
    auto java = java_in_use();
    EXPECT_EQ(java.program, c.program) << c.java_home;
    EXPECT_EQ(java.java_home, c.from_java_home ? std::optional<std::string>(c.java_home) : std::nullopt);
  }
}

TEST(JavaVersion, ProbeReadsStandardOutputBeforeStandardError) {
  using Vars = std::vector<std::pair<std::string, std::string>>;
  testing::ScopedEnv env(Vars{{"PATH", testing::standin_path()},
                              {"PELK_JAVA_VERSION_TEXT", "openjdk version \"17.0.9\""},
                              {"JAVA_HOME", ""}});
  EXPECT_EQ(probe_java_major_version(java_in_use()), 17u);
  {
    testing::ScopedEnv first(Vars{{"PELK_JAVA_STDOUT", "java version \"11.0.2\""}});
    EXPECT_EQ(probe_java_major_version(java_in_use()), 11u);
  }
  {
    // The stand-in says "Picked up JAVA_TOOL_OPTIONS: ..." first, as the real java does.
    testing::ScopedEnv options(Vars{{"JAVA_TOOL_OPTIONS", "-Djava.io.tmpdir=\"D:\\build temp\""}});
    EXPECT_EQ(probe_java_major_version(java_in_use()), 17u);
  }
  testing::TempDir empty;
  testing::ScopedEnv missing(Vars{{"PATH", empty.path().string()}});
  EXPECT_EQ(probe_java_major_version(java_in_use()), std::nullopt);
}

}  // namespace
}  // namespace pelk::android
