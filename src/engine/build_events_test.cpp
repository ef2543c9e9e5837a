#include "engine/build_events.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "util/json.h"

namespace pelk::engine {
namespace {

class Recording : public pelk::EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    names.emplace_back(event);
    payloads.push_back(std::move(payload));
  }
  std::vector<std::string> names, payloads;
};

// Plain text is copied unescaped a word at a time: a character that needs escaping must be
// seen wherever it sits in the line.
TEST(BuildLogEvent, EscapesAtEveryPositionOfTheLine) {
  auto events = std::make_shared<Recording>();
  EventSink sink(events, "my \"app\"", "7");
  std::vector<std::string> sent;
  for (char special : {'"', '\\', '\n', '\x01', '\x1f'}) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string line = "compiling the things, line \xC3\xA9";
      line.insert(at, 1, special);
      sent.push_back(line);
      sink.log(line);
    }
  }
  sent.push_back("plain, ~ and \x7f and \x20 past eight bytes");
  sink.log(sent.back());
  ASSERT_EQ(events->payloads.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(events->names[i], "build-log");
    auto value = json::parse(events->payloads[i]);
    ASSERT_TRUE(value.ok()) << events->payloads[i];
    EXPECT_EQ(value->find("line")->as_string(), sent[i]);
    EXPECT_EQ(value->find("project")->as_string(), "my \"app\"");
    EXPECT_EQ(value->find("id")->as_string(), "7");
  }
}

// Lines given together leave in one hand-over, each still an event of its own, in its place
// among the stage and progress reports.
TEST(BuildLogEvent, LinesGivenTogetherLeaveInOneHandOver) {
  class CountingHandOvers : public Recording {
   public:
    void emit_lines(std::string_view event, std::string_view fields, const LineBatch& lines) override {
      hand_overs.push_back(lines.size());
      Recording::emit_lines(event, fields, lines);
    }
    std::vector<std::size_t> hand_overs;
  };
  auto events = std::make_shared<CountingHandOvers>();
  EventSink sink(events, "P", "1");
  LineBatch two;
  two.push_back("a");
  two.push_back("b \"q\"");
  sink.log_lines(two);
  sink.progress(9.0f);
  sink.log("c");
  sink.stage("Building");
  sink.log_lines(LineBatch());
  const std::vector<std::string> expected = {
      R"({"project":"P","id":"1","line":"a"})",
      R"({"project":"P","id":"1","line":"b \"q\""})",
      R"({"project":"P","id":"1","pct":9.0})",
      R"({"project":"P","id":"1","line":"c"})",
      R"({"project":"P","id":"1","stage":"Building"})",
  };
  EXPECT_EQ(events->payloads, expected);
  EXPECT_EQ(events->hand_overs, (std::vector<std::size_t>{2, 1}));
}

// The payload texts themselves: keys in this order, compact, a float written as it reads back.
TEST(BuildEvents, PayloadsAreCompactWithTheirKeysInOrder) {
  auto events = std::make_shared<Recording>();
  EventSink sink(events, "Flood", "0.0.1");
  sink.log("added \"x\"");
  sink.log("");
  sink.stage("Cleaning up");
  sink.progress(5.0f);
  sink.progress(17.333f);
  sink.progress(std::numeric_limits<float>::quiet_NaN());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"build-log", R"({"project":"Flood","id":"0.0.1","line":"added \"x\""})"},
      {"build-log", R"({"project":"Flood","id":"0.0.1","line":""})"},
      {"build-stage", R"({"project":"Flood","id":"0.0.1","stage":"Cleaning up"})"},
      {"build-progress", R"({"project":"Flood","id":"0.0.1","pct":5.0})"},
      {"build-progress", R"({"project":"Flood","id":"0.0.1","pct":17.333})"},
      {"build-progress", R"({"project":"Flood","id":"0.0.1","pct":null})"},
  };
  ASSERT_EQ(events->names.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events->names[i], expected[i].first);
    EXPECT_EQ(events->payloads[i], expected[i].second);
  }
}

}  // namespace
}  // namespace pelk::engine
