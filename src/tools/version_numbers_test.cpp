/*
 * Checks version_from_output on a table of typical tool outputs and edge cases, then checks
 * digit_runs and extract_version_numbers directly.
 */
#include "tools/version_numbers.h"

#include <gtest/gtest.h>

namespace pelk {
namespace {

// Absent results print as "(nothing)", so expected and actual compare as plain text.
std::string shown(const std::optional<std::string>& v) { return v ? *v : "(nothing)"; }

TEST(VersionFromOutput, TakesTheFirstWordThatStartsWithADigit) {
  struct Case {
    std::optional<std::string> text;
    std::string want;
  } cases[] = {
      {"v20.11.1", "20.11.1"},
      {"Docker version 24.0.7, build afdd53b", "24.0.7"},
      {"Python 3.12.1", "3.12.1"},
      {"rustc 1.76.0 (07dca489a 2024-02-04)", "1.76.0"},
      {"git version 2.43.0.windows.1", "2.43.0.1"},  // every digit run of the word counts
      {"vv1.2", "1.2"},
      {"V1.2 v3.4", "3.4"},  // only lower-case "v" is removed
      {"10.2.4", "10.2.4"},
      {"1.007.0", "1.7.0"},
      {"99999999999999999999.1", "0.1"},  // a run too large for 64 bits counts as 0
      {"18446744073709551615.2", "18446744073709551615.2"},
      {"\xE3\x80\x80" "5.0\xC2\xA0" "x", "5.0"},  // Unicode white space separates words
      {"no version here", "(nothing)"},
      {"", "(nothing)"},
      {"v", "(nothing)"},
      {std::nullopt, "(nothing)"},
  };
  // On a failure the case's input is printed beside the mismatch.
  for (const auto& c : cases) EXPECT_EQ(shown(version_from_output(c.text)), c.want) << shown(c.text);
}

TEST(VersionFromOutput, DigitRunsSplitAtAnyOtherCharacter) {
  EXPECT_EQ(digit_runs("2.43.0.windows.1"), (std::vector<std::uint64_t>{2, 43, 0, 1}));
  // Both the dash and the letters end a run, so "1-rc2" gives two numbers.
  EXPECT_EQ(digit_runs("1-rc2"), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(digit_runs("abc"), std::vector<std::uint64_t>{});
  // "x" is skipped because it does not start with a digit, and "+" splits the next word into a
  // fourth run.
  EXPECT_EQ(extract_version_numbers("x 17.0.9+9"), (std::vector<std::uint64_t>{17, 0, 9, 9}));
}

}  // namespace
}  // namespace pelk
