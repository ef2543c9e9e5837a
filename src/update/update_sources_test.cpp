/*
 * Runs endpoint_candidate over each supported document shape and its near misses, then checks that
 * version_file_candidate reads only a top-level "version".
 */
#include "update/update_sources.h"

#include <gtest/gtest.h>

namespace pelk {
namespace {

// Absent results print as "(nothing)", so expected and actual compare as text.
std::string shown(const std::optional<std::string>& v) { return v ? *v : "(nothing)"; }

TEST(UpdateSources, EndpointShapes) {
  struct Case {
    std::string body, want;
  } cases[] = {
      {R"({"version":"0.0.24"})", "0.0.24"},
      {R"({"version":" v0.0.24 "})", " v0.0.24 "},  // as written
      {R"({"version":24,"builder":"0.1.0"})", "0.1.0"},
      {R"({"builder":{"version":"0.1.0"}})", "0.1.0"},
      {R"({"builder":"0.1.0"})", "0.1.0"},
      {R"({"builder":{"version":1}})", "(nothing)"},
      {R"({"builder":7})", "(nothing)"},
      {R"([{"slug":"other","version":"9.9.9"},{"slug":"builder","version":"0.1.0"}])", "0.1.0"},
      {R"([{"id":"builder","version":"0.1.0"}])", "0.1.0"},
      {R"([{"slug":null,"id":"builder","version":"0.1.0"}])", "(nothing)"},  // a slug is never passed over
      {R"([{"slug":"Builder","version":"0.1.0"}])", "(nothing)"},
      {R"([{"slug":"builder","version":1},{"slug":"builder","version":"0.2.0"}])", "0.2.0"},
      {R"([1,"builder",{"slug":"builder","version":"0.3.0"}])", "0.3.0"},
      {R"([])", "(nothing)"},
      {R"("0.0.24")", "(nothing)"},
  };
  for (const auto& c : cases) {
    auto document = json::parse(c.body);
    // Each body must parse first, so any failure below comes from endpoint_candidate and not from
    // the JSON.
    ASSERT_TRUE(document) << c.body;
    EXPECT_EQ(shown(endpoint_candidate(*document)), c.want) << c.body;
  }
}

TEST(UpdateSources, VersionFile) {
  EXPECT_EQ(shown(version_file_candidate(*json::parse(R"({"version":"0.0.30"})"))), "0.0.30");
  // The version file ignores the "builder" member.
  EXPECT_EQ(shown(version_file_candidate(*json::parse(R"({"builder":"0.0.30"})"))), "(nothing)");
  // The version file reads nothing from an array document.
  EXPECT_EQ(shown(version_file_candidate(*json::parse(R"([{"version":"0.0.30"}])"))), "(nothing)");
}

}  // namespace
}  // namespace pelk
