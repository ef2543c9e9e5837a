#include "util/json_find.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "util/json.h"

namespace pelk::json {
namespace {

bool is_object_value(const Value& value) {
  if (value.is_object()) return true;
  if (!value.is_array() || value.as_array().empty()) return false;
  for (const auto& item : value.as_array())
    if (!item.is_object()) return false;
  return true;
}

// What the finder must answer, found the slow way: a whole read from every "{" and "[".
std::optional<std::size_t> found_by_reading_at_every_start(std::string_view text) {
  for (std::size_t at = text.find_first_of("{["); at != std::string_view::npos;
       at = text.find_first_of("{[", at + 1)) {
    auto value = parse_leading_value(text.substr(at));
    if (value && is_object_value(*value)) return at;
  }
  return std::nullopt;
}

TEST(JsonFind, TakesTheFirstStartThatReadsAsObjects) {
  struct Case {
    const char* text;
    std::optional<std::size_t> start;
  };
  const Case cases[] = {
      {R"(Log [info] then {"id":"a"})", 16},
      {R"([{"id":1},{"id":2}] and {"x":1})", 0},
      {R"([1,2] [] [{"a":1}])", 9},
      {R"([1, [2 3], {"a":1}])", 11},                  // the value inside a list that fails
      {R"(["x {"a":1} y"])", 4},                       // a value that starts inside a string
      {R"(["{\"a\":1}", {"b":2}])", 14},               // an escaped one does not read
      {R"({"a":"\ud83d\ude00","b":[1e400]} {"c":1})", 33},  // a number out of range fails
      {R"({"a": tru} {"b": true})", 11},
      {"{\"a\":\"\xC3\xA9\"} ", 0},
      {"{\"a\":\"\xC3\"} {}", 10},                     // invalid UTF-8 in a string
      {R"({"a":1)", std::nullopt},
      {"no json here", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_object_value(c.text), c.start) << c.text;
    EXPECT_EQ(found_by_reading_at_every_start(c.text), c.start) << c.text;
  }
}

TEST(JsonFind, NestingPastTheLimitFailsOnlyTheOuterReads) {
  for (std::size_t depth : {127u, 128u, 129u, 300u}) {
    std::string text = std::string(depth, '[') + "{}" + std::string(depth, ']');
    EXPECT_EQ(find_object_value(text), found_by_reading_at_every_start(text)) << depth;
  }
}

TEST(JsonFind, AgreesWithReadingAtEveryStartOnRandomText) {
  // Short texts of JSON's own bytes, so that values, faults and starts inside strings abound.
  const std::string alphabet = "{}[]{}[]\"\"::,,01-e. ta\\\\u\n\xC3\xA9";
  const char* words[] = {"true", "null", "\"a\"", "{\"k\":", "\\\"", "[{}]", "d83d", "\\ud83d\\ude00", "12"};
  std::mt19937 random(23);
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    std::size_t length = random() % 24;
    while (text.size() < length) {
      if (random() % 4 == 0)
        text += words[random() % std::size(words)];
      else
        text += alphabet[random() % alphabet.size()];
    }
    ASSERT_EQ(find_object_value(text), found_by_reading_at_every_start(text)) << text;
  }
}

}  // namespace
}  // namespace pelk::json
