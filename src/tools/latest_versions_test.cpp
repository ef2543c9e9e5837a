/*
 * Table-driven checks for the three version readers. Each case feeds in a body or a check output
 * and compares the result, with nothing shown as "(nothing)", to the expected text. The cases pin
 * down which entry or line decides, what counts as a match, and that bytes placed before the JSON
 * make it unparsable.
 */
#include "tools/latest_versions.h"

#include <gtest/gtest.h>

namespace pelk {
namespace {

// Turns an empty result into "(nothing)" so each case can expect a plain string.
std::string shown(const std::optional<std::string>& v) { return v ? *v : "(nothing)"; }

// lts false, null or missing do not count, while an empty text does. A numeric version on the
// first LTS entry gives nothing instead of moving on to the next entry, and a top-level object is
// not an index.
TEST(LatestVersions, NodeIndexGivesTheFirstLtsRelease) {
  struct Case {
    std::string body, want;
  } cases[] = {
      {R"([{"version":"v21.6.1","lts":false},{"version":"v20.11.1","lts":"Iron"},{"version":"v18.19.0","lts":"Hydrogen"}])",
       "20.11.1"},
      {R"([{"version":"v21.0.0","lts":null},{"version":"vv20.1.0","lts":""}])", "20.1.0"},  // any text counts
      {R"([{"version":"v21.0.0"},{"lts":"Iron","version":20},{"version":"v18.0.0","lts":"Hydrogen"}])",
       "(nothing)"},  // the first LTS entry decides, even without a text version
      {R"([{"version":"v21.0.0","lts":false}])", "(nothing)"},
      {R"([1, "x", {"lts":"Iron","version":"v20.0.0"}])", "20.0.0"},
      {R"({"version":"v20.0.0","lts":"Iron"})", "(nothing)"},
      {"\xEF\xBB\xBF[{\"version\":\"v20.0.0\",\"lts\":\"Iron\"}]", "(nothing)"},  // a mark makes it unparsable
      {"not json", "(nothing)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(latest_node_lts(c.body)), c.want) << c.body;
}

// The version comes back exactly as written, with spaces and v kept; a number, or a top-level
// array, gives nothing.
TEST(LatestVersions, NpmDocumentVersionUnchanged) {
  EXPECT_EQ(shown(latest_npm(R"({"name":"npm","version":"10.5.0"})")), "10.5.0");
  EXPECT_EQ(shown(latest_npm(R"({"version":" v10 "})")), " v10 ");
  EXPECT_EQ(shown(latest_npm(R"({"version":10})")), "(nothing)");
  EXPECT_EQ(shown(latest_npm(R"(["10.5.0"])")), "(nothing)");
  EXPECT_EQ(shown(latest_npm("\xEF\xBB\xBF{\"version\":\"10.5.0\"}")), "(nothing)");
}

// Covers both the older "Up to date :" and the newer "up to date:" wording. Lines for rustup
// itself or for nightly never match, because only lines starting with "stable" are read.
TEST(LatestVersions, RustupCheckLines) {
  struct Case {
    std::string output, want;
  } cases[] = {
      {"stable-x86_64-pc-windows-msvc - Update available : 1.75.0 -> 1.76.0 (2024-02-04)\n"
       "rustup - Up to date : 1.26.0\n",
       "1.76.0"},
      {"stable-x86_64-pc-windows-msvc - Up to date : 1.76.0 (2024-02-04)\r\n", "1.75.0"},  // a copy of installed
      // rustup 1.28 and later: lower case, no space before the colon
      {"stable-x86_64-unknown-linux-gnu - update available: 1.95.0 (59807616e 2026-04-14) -> 1.96.0 (0123456ab "
       "2026-05-28)\nrustup - up to date: 1.29.0\n",
       "1.96.0"},
      {"stable-x86_64-unknown-linux-gnu - up to date: 1.95.0 (59807616e 2026-04-14)\n", "1.75.0"},
      {"rustup - Update available : 1.26.0 -> 1.27.0\n", "(nothing)"},
      {"  \tstable - Update available : 1.75.0 -> 1.77.1\n", "1.77.1"},
      {"stable -> nothing here\n", "(nothing)"},
      {"stable - Up to date : 1.76.0\nstable - Update available : 1.76.0 -> 1.78.0\n", "1.78.0"},  // last one wins
      {"stable - Update available : 1.76.0 -> 1.78.0\nstable - Up to date\n", "1.75.0"},
      {"stable - Update available : 1.76.0 -> 1.78.0\nstable -> ?\n", "(nothing)"},
      {"nightly - Update available : 1 -> 2\n", "(nothing)"},
      {"", "(nothing)"},
  };
  // installed is 1.75.0, so every "up to date" case expects 1.75.0 even when its line names
  // another version.
  for (const auto& c : cases) EXPECT_EQ(shown(latest_rust_stable(c.output, "1.75.0")), c.want) << c.output;
}

}  // namespace
}  // namespace pelk
