/*
 * Checks tool_record's status decision case by case, and that both kinds of record write the
 * expected compact JSON, nulls included.
 */
#include "tools/tool_info.h"

#include <gtest/gtest.h>

namespace pelk {
namespace {

TEST(ToolRecord, StatusFromInstalledAndLatest) {
  struct Case {
    // An empty installed string still counts as present, so it reads "ok"; only std::nullopt gives
    // "missing".
    std::optional<std::string> installed, latest;
    std::string status;
  } cases[] = {
      {std::nullopt, "20.11.1", "missing"},
      {"20.11.1", std::nullopt, "unknown"},
      {"20.11.1", "20.11.1", "ok"},
      {"22.1.0", "20.11.1", "ok"},  // newer than the LTS line
      {"20.11.0", "20.11.1", "update"},
      {"1.76", "1.76.0", "ok"},  // padded with zeros
      {"1.76", "1.76.0.1", "update"},
      {"1.9.0", "1.10.0", "update"},  // numbers, not text
      {"20.11.1", "latest", "ok"},  // no version word on one side
      {"beta", "1.0.0", "ok"},
      {"", "1.0.0", "ok"},
  };
  // Each case also checks that both version texts pass through unchanged into the row.
  for (const auto& c : cases) {
    auto row = tool_record("node", "Node.js (LTS)", c.installed, c.latest, "note");
    EXPECT_EQ(row.status, c.status) << c.installed.value_or("-") << " vs " << c.latest.value_or("-");
    EXPECT_EQ(row.installed, c.installed);
    EXPECT_EQ(row.latest, c.latest);
  }
}

TEST(ToolRecord, InfoRowsAndTheirJson) {
  // An info row writes latest as null even when installed is set.
  EXPECT_EQ(json::write_compact(tool_info_json(info_tool_record("java", "Java", "17.0.9", "n"))),
            R"({"id":"java","name":"Java","installed":"17.0.9","latest":null,"status":"info","note":"n"})");
  EXPECT_EQ(json::write_compact(tool_info_json(info_tool_record("docker", "Docker", std::nullopt, "n"))),
            R"({"id":"docker","name":"Docker","installed":null,"latest":null,"status":"missing","note":"n"})");
}

}  // namespace
}  // namespace pelk
