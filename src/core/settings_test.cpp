#include "core/settings.h"

#include <gtest/gtest.h>

namespace pelk {
namespace {

TEST(SettingsFile, ReadingRules) {
  struct Case {
    const char* text;
    bool reads;
    bool setup_done;
  } cases[] = {
      {"{}", true, false},
      {"[]", true, false},
      {" \n\t{\"setupDone\": true, \"unknown\": [1, {\"x\": 2}]}\r\n", true, true},
      {"[null, true, false, true]", true, true},
      {"[null,true,false,false,\"GB\",\"armhf\",\"Ubuntu-24.04\",\"cloud\",\"\"]", true, false},
      {"\xEF\xBB\xBF{}", false, false},                                   // byte-order mark
      {"{\"setupDone\": true, \"setupDone\": true}", false, false},       // key twice
      {"{\"setupDone\": true} x", false, false},                          // trailing text
      {"[null,true,false,true,\"GB\",\"armhf\",\"U\",\"cloud\",\"\",1]", false, false},  // ten values
      {"{\"reuseCache\": \"yes\"}", false, false},                        // wrong type
      {"{\"libraryRoot\": 5}", false, false},
      {"\"text\"", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    auto r = parse_settings_file(c.text);
    EXPECT_EQ(r.ok(), c.reads) << c.text;
    if (r.ok()) {
      EXPECT_EQ(r->setupDone, c.setup_done) << c.text;
    }
  }
}

TEST(SettingsFile, TextsAreKeptExactlyAsGiven) {
  auto r = parse_settings_file(R"({"libraryRoot":"  /x  ","piCountry":" gb ","wslDistro":"   ","expoToken":" t "})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r->libraryRoot, "  /x  ");
  EXPECT_EQ(r->piCountry, " gb ");
  EXPECT_EQ(r->wslDistro, "   ");
  EXPECT_EQ(r->expoToken, " t ");
  EXPECT_TRUE(r->reuseCache);  // missing keys take their defaults
}

TEST(SettingsFile, WrittenBytes) {
  EXPECT_EQ(settings_file_text(default_settings()),
            "{\n"
            "  \"libraryRoot\": null,\n"
            "  \"reuseCache\": true,\n"
            "  \"keepWork\": false,\n"
            "  \"setupDone\": false,\n"
            "  \"piCountry\": \"GB\",\n"
            "  \"piArch\": \"armhf\",\n"
            "  \"wslDistro\": \"Ubuntu-24.04\",\n"
            "  \"expoMode\": \"cloud\",\n"
            "  \"expoToken\": \"\"\n"
            "}");
}

TEST(SettingsArgument, ErrorsNameTheReason) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"keepWork": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"libraryRoot": true})", "invalid type: boolean `true`, expected path string"},
      {R"({"piArch": null})", "invalid type: null, expected a string"},
      {R"({"keepWork": true, "keepWork": false})", "duplicate field `keepWork`"},
      {R"("x")", "invalid type: string \"x\", expected struct Settings"},
      {R"(null)", "invalid type: null, expected struct Settings"},
  };
  for (const auto& c : cases) {
    auto r = settings_from_json(*json::parse(c.json));
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), c.error) << c.json;
  }
}

}  // namespace
}  // namespace pelk
