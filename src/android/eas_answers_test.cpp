#include "android/eas_answers.h"

#include <gtest/gtest.h>

namespace pelk::android {
namespace {

std::string found(std::string_view text) {
  auto v = extract_json_value(text);
  return v ? json::write_compact(*v) : "nothing";
}

TEST(EasAnswers, ExtractJsonValue) {
  struct Case {
    const char* text;
    const char* value;
  } cases[] = {
      {"[]", "nothing"},
      {"[{}]", "[{}]"},
      {"{}", "{}"},
      {"warning: eas-cli is out of date\n[{\"id\":\"a\"}]\n", R"([{"id":"a"}])"},
      {"{ unbalanced\nthen {\"id\":\"b\"} and more", R"({"id":"b"})"},
      {"[1, {\"id\":\"c\"}]", R"({"id":"c"})"},
      {"[{\"a\":1}, 2]", R"({"a":1})"},
      {"[[{\"x\":1}]]", R"([{"x":1}])"},
      {"{\"a\":1} {\"b\":2}", R"({"a":1})"},
      {"{\"a\":1}}}} trailing", R"({"a":1})"},
      {"no json at all", "nothing"},
      {"[1,2,3] [\"x\"]", "nothing"},
      {"{\"a\": [}", "nothing"},
      {"\xE2\x98\x85 {\"\xC3\xA9\":\"\xE2\x98\x85\"}", "{\"\xC3\xA9\":\"\xE2\x98\x85\"}"},
      {"", "nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(found(c.text), c.value) << c.text;
}

TEST(EasAnswers, AcceptedAndRefusedBuildIds) {
  struct Case {
    const char* answer;
    std::optional<std::string> id;
  } cases[] = {
      {R"([{"id":"0a1b2c3d-4e5f-6789-abcd-ef0123456789"}])", "0a1b2c3d-4e5f-6789-abcd-ef0123456789"},
      {R"({"id":"abcdefgh"})", "abcdefgh"},
      {R"({"id":"abcdefg"})", std::nullopt},              // 7 bytes
      {R"({"id":"-abcdefgh"})", std::nullopt},            // would read as an option
      {R"({"id":"abcd&calc.exe"})", std::nullopt},        // cmd.exe would run what follows &
      {R"({"id":"abcd|efgh"})", std::nullopt},
      {R"({"id":"abcd efgh"})", std::nullopt},
      {R"({"id":"\u00e9\u00e9\u00e9\u00e9\u00e9"})", std::nullopt},
      {R"({"id":12345678})", std::nullopt},
      {R"({"id":null})", std::nullopt},
      {R"({"build":{"id":"abcdefgh"}})", std::nullopt},
      {R"([{"status":"NEW"},{"id":"abcdefgh"}])", std::nullopt},  // the first element only
      {"Not logged in", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(started_build_id(c.answer), c.id) << c.answer;
}

TEST(EasAnswers, StatusAndLinksOfAnyShape) {
  CloudBuild build{"APK", "preview", "apk", "abcdefgh"};
  auto take = [&build](std::string_view text) -> std::optional<std::string> {
    auto value = extract_json_value(text);
    return value ? take_build_view(build, *value) : std::nullopt;
  };
  EXPECT_EQ(take(R"({"status":"in_progress"})"), "IN_PROGRESS");
  EXPECT_EQ(take(R"({"status":"in_progress"})"), std::nullopt);  // unchanged: nothing to log
  EXPECT_EQ(take(R"({"status":5,"artifacts":null,"logFiles":{"a":"b"}})"), std::nullopt);
  EXPECT_EQ(build.status, "IN_PROGRESS");
  EXPECT_FALSE(build.download_link);
  EXPECT_FALSE(build.page_link);
  take(R"({"logFiles":["https://logs/1", "https://logs/2"],"artifacts":[1]})");
  EXPECT_EQ(build.page_link, "https://logs/1");
  take(R"({"buildDetailsPageUrl":"https://page","logFiles":["https://logs/3"]})");
  EXPECT_EQ(build.page_link, "https://page");
  EXPECT_EQ(take(R"(npm warn x
{"status":"finished","artifacts":{"buildUrl":"https://dl/app.apk"},"logFiles":[7]})"),
            "FINISHED");
  EXPECT_EQ(build.download_link, "https://dl/app.apk");
  EXPECT_EQ(build.page_link, "https://page");  // links are only ever replaced, never cleared
  EXPECT_EQ(take("no answer"), std::nullopt);
  EXPECT_EQ(build.status, "FINISHED");
}

TEST(EasAnswers, RefusalLinesAndAdvice) {
  std::string text = "  first  \r\n\n\t\r\nsecond\t\n";
  for (int i = 0; i < 50; ++i) text += "line " + std::to_string(i) + "\n";
  auto lines = refusal_lines(text);
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines[0], "  first");
  EXPECT_EQ(lines[1], "second");
  EXPECT_EQ(lines[39], "line 37");

  EXPECT_EQ(refusal_sentence("AAB", "production", "Error: build failed"),
            "Expo would not start the AAB build (profile production) (see the log)");
  const std::string advice =
      "Expo would not start the APK build (profile preview). Expo says you are not logged in: run `npx eas-cli "
      "login` once in a terminal, or paste an Expo access token in Settings (https://expo.dev > Account settings > "
      "Access tokens)";
  for (const char* said : {"You are Not Logged In", "run eas login", "Set EXPO_TOKEN", "A user account is required"})
    EXPECT_EQ(refusal_sentence("APK", "preview", said), advice) << said;
}

}  // namespace
}  // namespace pelk::android
