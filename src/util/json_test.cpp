#include "util/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "util/json_record.h"

namespace pelk::json {
namespace {

struct ParseErrorCase {
  const char* name;
  const char* text;
  const char* error;
};

// Shown by the test runner in place of the case's bytes.
void PrintTo(const ParseErrorCase& c, std::ostream* os) { *os << c.name; }

class JsonParseErrors : public ::testing::TestWithParam<ParseErrorCase> {};

TEST_P(JsonParseErrors, NameWhatAndWhere) {
  auto r = parse(GetParam().text);
  ASSERT_FALSE(r.ok()) << GetParam().text;
  EXPECT_EQ(r.error(), GetParam().error);
  // Keeping number texts reads as strictly, except for a number too large for a double.
  if (std::string_view(GetParam().name) != "NumberOutOfRange") {
    auto kept = parse(GetParam().text, {.keep_number_text = true});
    ASSERT_FALSE(kept.ok()) << GetParam().text;
    EXPECT_EQ(kept.error(), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonParseErrors,
    ::testing::Values(
        ParseErrorCase{"EmptyText", "", "EOF while parsing a value at line 1 column 0"},
        ParseErrorCase{"OnlyBlanks", "   ", "EOF while parsing a value at line 1 column 3"},
        ParseErrorCase{"TrailingWord", "{}  x", "trailing characters at line 1 column 5"},
        ParseErrorCase{"TrailingWordLinesLater", "{}\n\n x", "trailing characters at line 3 column 2"},
        ParseErrorCase{"ByteOrderMark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        ParseErrorCase{"ListEndsAfterComma", "[1,", "EOF while parsing a value at line 1 column 3"},
        ParseErrorCase{"ListNeverClosed", "[1", "EOF while parsing a list at line 1 column 2"},
        ParseErrorCase{"ObjectNeverClosed", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
        ParseErrorCase{"MissingColon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
        ParseErrorCase{"NumberAsKey", "{1:2}", "key must be a string at line 1 column 2"},
        ParseErrorCase{"MissingComma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
        ParseErrorCase{"TrailingComma", "[1,]", "trailing comma at line 1 column 4"},
        ParseErrorCase{"CutLiteral", "tru", "EOF while parsing a value at line 1 column 3"},
        ParseErrorCase{"MisspeltLiteral", "trux", "expected ident at line 1 column 4"},
        ParseErrorCase{"LeadingZero", "01", "invalid number at line 1 column 2"},
        ParseErrorCase{"TabInString", "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        ParseErrorCase{"StringNeverClosed", "\"abc", "EOF while parsing a string at line 1 column 4"},
        ParseErrorCase{"UnknownEscape", "\"\\q\"", "invalid escape at line 1 column 3"},
        ParseErrorCase{"InvalidUtf8", "\"\xFF\"", "invalid unicode code point at line 1 column 2"},
        ParseErrorCase{"NumberOutOfRange", "1e999", "number out of range at line 1 column 5"}),
    [](const ::testing::TestParamInfo<ParseErrorCase>& info) { return std::string(info.param.name); });

TEST(JsonParse, KeepsNumbersAsWrittenAndDuplicateKeys) {
  auto v = parse(R"({"u": 18446744073709551615, "i": -5, "f": 1.5, "k": 1, "k": 2})");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->find("u")->kind(), Kind::UInt);
  EXPECT_EQ(v->find("u")->as_uint(), 18446744073709551615ull);
  EXPECT_EQ(v->find("i")->as_int(), -5);
  EXPECT_EQ(v->find("f")->as_double(), 1.5);
  EXPECT_EQ(v->as_object().size(), 5u);
  EXPECT_EQ(v->find("k")->as_uint(), 2u);  // the last one, as a plain lookup sees it
}

TEST(JsonParse, DecodesEscapesAndSurrogatePairs) {
  auto v = parse(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->as_string(), "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_FALSE(parse(R"("\ud83d")").ok());
  EXPECT_FALSE(parse(R"("\ude00")").ok());
}

TEST(JsonParse, LeadingValueIgnoresWhatFollows) {
  std::size_t consumed = 0;
  auto v = parse_leading_value(R"({"a":[1,2]} and then {"b":2})", &consumed);
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(write_compact(*v), R"({"a":[1,2]})");
  EXPECT_EQ(consumed, 11u);
  EXPECT_EQ(write_compact(*parse_leading_value("[]]]")), "[]");
  EXPECT_EQ(write_compact(*parse_leading_value("7x")), "7");
  // Nothing is skipped in front, and an unfinished value is still an error.
  EXPECT_FALSE(parse_leading_value(" {}").ok());
  EXPECT_EQ(parse_leading_value(R"({"a": )").error(), "EOF while parsing a value at line 1 column 6");
}

TEST(JsonParse, MoreValuesThanTheLimitAreRefused) {
  // Every list item and member counts, and the whole value too.
  EXPECT_TRUE(parse("[1,[2],{\"a\":3}]", {.max_values = 6}).ok());
  EXPECT_EQ(parse("[1,[2],{\"a\":3}]", {.max_values = 5}).error(), "too many values at line 1 column 13");
  std::string zeros = "[0";
  for (std::size_t i = 2; i < kMaxValues; ++i) zeros += ",0";
  EXPECT_TRUE(parse(zeros + "]").ok());
  zeros += ",0";
  EXPECT_EQ(parse(zeros + "]").error(), "too many values at line 1 column " + std::to_string(zeros.size()));
  EXPECT_EQ(parse_leading_value(zeros, nullptr, {.max_values = 2}).error(), "too many values at line 1 column 4");
}

TEST(JsonValue, CopiesAndMovesKeepEverything) {
  auto read = parse(R"({"n":1.50,"s":"text","a":[true,null,-2]})", {.keep_number_text = true});
  ASSERT_TRUE(read.ok()) << read.error();
  Value copy = *read;
  Value moved = std::move(read.value());
  EXPECT_EQ(write_compact(copy), R"({"n":1.50,"s":"text","a":[true,null,-2]})");
  EXPECT_EQ(copy, moved);
  // A member taken over its own parent.
  Value parent = copy;
  parent = parent.as_object()[2].second;
  EXPECT_EQ(write_compact(parent), "[true,null,-2]");
  copy = std::move(copy.object_if()->at(0).second);
  EXPECT_EQ(copy.number_text(), "1.50");
}

// The as_ accessors hand out nothing to write through, even on a value that is not const:
// a write into what another kind answers would be lost without a word.
static_assert(std::is_same_v<decltype(std::declval<Value&>().as_string()), const std::string&>);
static_assert(std::is_same_v<decltype(std::declval<Value&>().as_array()), const Array&>);
static_assert(std::is_same_v<decltype(std::declval<Value&>().as_object()), const Object&>);

TEST(JsonValue, AnotherKindAnswersEmptyAndCannotBeWrittenThrough) {
  Value number(5);
  EXPECT_TRUE(number.as_string().empty());
  EXPECT_TRUE(number.as_array().empty());
  EXPECT_TRUE(number.as_object().empty());
  EXPECT_FALSE(Value("x").as_bool());
  EXPECT_EQ(Value(-3).as_uint(), 0u);
  EXPECT_EQ(Value(3).as_int(), 0);
  EXPECT_EQ(number.string_if(), nullptr);
  EXPECT_EQ(number.array_if(), nullptr);
  EXPECT_EQ(number.object_if(), nullptr);
  // Each kind's own is changed in place.
  Value text("a"), list = Value::array(), members = Value::object();
  *text.string_if() += "b";
  list.array_if()->push_back(1);
  members.object_if()->emplace_back("k", true);
  EXPECT_EQ(write_compact(text), R"("ab")");
  EXPECT_EQ(write_compact(list), "[1]");
  EXPECT_EQ(write_compact(members), R"({"k":true})");
}

TEST(JsonParse, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '[');
  EXPECT_FALSE(parse(deep).ok());
}

TEST(JsonWrite, CompactPrettyAndSorted) {
  Value v = Value::object();
  v.set("b", Value::array().push(1).push("x")).set("a", Value()).set("e", Value::array()).set("o", Value::object());
  EXPECT_EQ(write_compact(v), R"({"b":[1,"x"],"a":null,"e":[],"o":{}})");
  EXPECT_EQ(write_pretty(v), "{\n  \"b\": [\n    1,\n    \"x\"\n  ],\n  \"a\": null,\n  \"e\": [],\n  \"o\": {}\n}");
  EXPECT_EQ(write_compact(sorted_keys(v)), R"({"a":null,"b":[1,"x"],"e":[],"o":{}})");
}

TEST(JsonWrite, RepeatedKeysKeepTheLastValueAtEveryDepth) {
  auto v = parse(R"({"b":1,"a":{"x":1,"x":{"y":1,"y":2}},"b":[{"z":1,"z":3}]})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(write_compact(without_repeated_keys(*v)), R"({"b":[{"z":3}],"a":{"x":{"y":2}}})");
}

TEST(JsonWrite, EscapesOnlyWhatMustBeEscaped) {
  EXPECT_EQ(quoted("q\"b\\n\n\x01\x1f/\xC3\xA9"), "\"q\\\"b\\\\n\\n\\u0001\\u001f/\xC3\xA9\"");
}

TEST(JsonWrite, Float32IsShortestWithWholeNumbersMarked) {
  struct Case {
    float f;
    const char* text;
  } cases[] = {{0.0f, "0.0"}, {100.0f, "100.0"}, {33.4f, "33.4"}, {0.1f, "0.1"}, {1e20f, "1e20"}, {1e-7f, "1e-7"}, {-2.5f, "-2.5"}};
  for (const auto& c : cases) EXPECT_EQ(write_compact(Value::float32(c.f)), c.text) << c.f;
  EXPECT_EQ(write_compact(Value::float32(std::numeric_limits<float>::quiet_NaN())), "null");
  EXPECT_EQ(write_compact(Value::float32(std::numeric_limits<float>::infinity())), "null");
}

TEST(JsonWrite, RoundTripsWhatItReads) {
  const char* text = R"({"a":[true,false,null,-1,2,0.25,"\u0000x"],"b":{"c":"é"}})";
  auto v = parse(text);
  ASSERT_TRUE(v.ok());
  auto again = parse(write_compact(*v));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*v, *again);
}

// Numbers read keeping their texts are written as they were, in every writer and through
// the copies that rewrite objects; without the option they are written from their values.
TEST(JsonWrite, KeptNumberTextsAreWrittenAsRead) {
  struct Case {
    const char* text;
    const char* from_value;  // written without the option; nullptr: refused without it
  } cases[] = {
      {"12345678901234567890123", "1.2345678901234568e22"},
      {"-9223372036854775809", "-9223372036854775808.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1E2", "100.0"},
      {"1e+2", "100.0"},
      {"1e999", nullptr},
      {"-1E999", nullptr},
      {"1e-999", "0.0"},
      {"-0", "0"},
      {"-0.0", "-0.0"},
      {"0.10", "0.1"},
      {"1.0", "1.0"},
      {"2.50e-3", "0.0025"},
      {"7", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string doc = std::string(R"({"b":[)") + c.text + R"(],"a":)" + c.text + R"(,"a":)" + c.text + "}";
    auto kept = parse(doc, {.keep_number_text = true});
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(kept->find("a")->number_text(), c.text);
    EXPECT_EQ(write_compact(*kept), doc);
    EXPECT_EQ(write_pretty(sorted_keys(without_repeated_keys(*kept))),
              std::string("{\n  \"a\": ") + c.text + ",\n  \"b\": [\n    " + c.text + "\n  ]\n}");
    auto plain = parse(c.text);
    if (c.from_value) {
      ASSERT_TRUE(plain.ok()) << plain.error();
      EXPECT_TRUE(plain->number_text().empty());
      EXPECT_EQ(write_compact(*plain), c.from_value);
      // The same value either way.
      EXPECT_EQ(*parse(c.text, {.keep_number_text = true}), *plain);
    } else {
      EXPECT_FALSE(plain.ok());
      EXPECT_TRUE(std::isinf(kept->find("a")->as_double()));
    }
  }
  // A number made in code, or put in place of a read one, is written from its value.
  auto v = parse(R"({"n":1E2})", {.keep_number_text = true});
  v->object_if()->at(0).second = Value(5);
  EXPECT_EQ(write_compact(*v), R"({"n":5})");
  EXPECT_TRUE(Value(1.5).number_text().empty());
}

TEST(JsonRecord, ReadsObjectAndArrayForms) {
  bool flag = false;
  std::string name = "default";
  std::uint64_t n = 7;
  RecordReader reader("struct Thing");
  reader.field("flag", flag).field("name", name).field("n", n);

  ASSERT_TRUE(reader.read(*parse(R"({"name":"x","other":[1,2],"flag":true})")).ok());
  EXPECT_TRUE(flag);
  EXPECT_EQ(name, "x");
  EXPECT_EQ(n, 7u);

  ASSERT_TRUE(reader.read(*parse(R"([false,"y"])")).ok());
  EXPECT_FALSE(flag);
  EXPECT_EQ(name, "y");
}

TEST(JsonRecord, ErrorTexts) {
  bool flag = false;
  std::string name;
  std::uint64_t n = 0;
  RecordReader reader("struct Thing");
  reader.field("flag", flag).field("name", name).field("n", n);
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"flag":"x"})", "invalid type: string \"x\", expected a boolean"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      {R"({"n":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"n":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"flag":true,"flag":false})", "duplicate field `flag`"},
      {R"([true,"a",1,2])", "invalid length 4, expected fewer elements in array"},
      {R"("text")", "invalid type: string \"text\", expected struct Thing"},
      {R"(true)", "invalid type: boolean `true`, expected struct Thing"},
  };
  for (const auto& c : cases) {
    auto r = reader.read(*parse(c.json));
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), c.error) << c.json;
  }
}

TEST(JsonRecord, RequiredFieldsReportMissing) {
  std::string id;
  RecordReader reader("struct Meta");
  reader.field("id", id).required();
  auto r = reader.read(*parse("{}"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "missing field `id`");
}

TEST(JsonRecord, StringLists) {
  EXPECT_EQ(read_string_list(*parse(R"(["a","b"])")).value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read_string_list(*parse(R"(["a",1])")).error(), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(read_string_list(*parse(R"("a")")).error(), "invalid type: string \"a\", expected a sequence");
  EXPECT_EQ(read_string_list(*parse(R"({})")).error(), "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace pelk::json
