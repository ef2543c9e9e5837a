// A call from the page's bridge: the id in front of the JSON is read whatever the JSON holds,
// so every call with an id can be answered.
#include <gtest/gtest.h>

#include "shell/page_call.h"

namespace pelk {
namespace {

TEST(PageCall, ReadsTheIdCommandAndArguments) {
  PageCall call = read_page_call(R"(s1:7 {"command":"set_note","args":{"project":"P","note":"a b"}})");
  EXPECT_EQ(call.id, "s1:7");
  EXPECT_EQ(call.error, "");
  EXPECT_EQ(call.command, "set_note");
  EXPECT_EQ(json::write_compact(call.args), R"({"project":"P","note":"a b"})");
  // No "args": an empty object.
  PageCall bare = read_page_call(R"(s1:8 {"command":"active_build"})");
  EXPECT_EQ(bare.error, "");
  EXPECT_EQ(json::write_compact(bare.args), "{}");
}

TEST(PageCall, CallsThatCannotRunAreAnsweredWithTheReason) {
  struct Case {
    const char* message;
    const char* error;
  } cases[] = {
      // A lone surrogate, as JSON.stringify writes it: valid JSON text, but no UTF-8 string.
      {R"(s:1 {"command":"create_project","args":{"name":"a\ud800"}})",
       "unexpected end of hex escape at line 1 column 52"},
      {R"(s:2 {"command":"create_project","args":{"name":"\udc00"}})",
       "lone leading surrogate in hex escape at line 1 column 50"},
      {"s:3 {\"command\":\"x\xE9\"}", "invalid unicode code point at line 1 column 14"},
      {"s:4 ", "EOF while parsing a value at line 1 column 0"},
      {"s:5 [1]", "invalid type: sequence, expected a call object"},
      {R"(s:6 {"args":{}})", "missing field `command`"},
      {R"(s:7 {"command":5})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    PageCall call = read_page_call(c.message);
    EXPECT_EQ(call.id, std::string(c.message).substr(0, 3)) << c.message;
    EXPECT_EQ(call.error, c.error) << c.message;
  }
}

TEST(PageCall, AMessageWithoutAnIdNamesNoCall) {
  for (const char* message : {"", "{\"command\":\"get_settings\"}", " {\"command\":\"get_settings\"}"})
    EXPECT_EQ(read_page_call(message).id, "") << message;
}

}  // namespace
}  // namespace pelk
