#include "android/app_facts.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pelk::android {
namespace {

TEST(AppFacts, NameVersionAndVersionCode) {
  struct Case {
    const char* app_json;
    std::optional<std::string> name, version, code;
  } cases[] = {
      {R"({"expo":{"name":"Demo","version":"1.2.0","android":{"versionCode":7}}})", "Demo", "1.2.0", "7"},
      {R"({"name":"Top","version":"2.0","android":{"versionCode":0}})", "Top", "2.0", "0"},
      {"\xEF\xBB\xBF{\"expo\":{\"name\":\"Bom\"}}", "Bom", std::nullopt, std::nullopt},
      {R"({"expo":"text","name":"Top","version":"1"})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"expo":null,"name":"Top"})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"expo":{"name":5,"version":["1"],"android":[{"versionCode":3}]}})", std::nullopt, std::nullopt,
       std::nullopt},
      {R"({"android":{"versionCode":3.0}})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"android":{"versionCode":-1}})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"android":{"versionCode":"3"}})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"android":{"versionCode":3e0}})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"android":{"versionCode":18446744073709551615}})", std::nullopt, std::nullopt, "18446744073709551615"},
      {R"({"android":{"versionCode":18446744073709551616}})", std::nullopt, std::nullopt, std::nullopt},
      {R"([{"name":"in a list"}])", std::nullopt, std::nullopt, std::nullopt},
      {R"({"name":"x"} trailing)", std::nullopt, std::nullopt, std::nullopt},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    testing::write_file(dir / "app.json", c.app_json);
    auto facts = read_app_facts(dir.path());
    EXPECT_EQ(facts.name, c.name) << c.app_json;
    EXPECT_EQ(facts.version, c.version) << c.app_json;
    EXPECT_EQ(facts.version_code, c.code) << c.app_json;
  }
  std::filesystem::remove(dir / "app.json");
  EXPECT_FALSE(read_app_facts(dir.path()).name);
}

}  // namespace
}  // namespace pelk::android
