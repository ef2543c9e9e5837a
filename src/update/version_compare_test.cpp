#include "update/version_compare.h"

#include <gtest/gtest.h>

namespace pelk {
namespace {

TEST(ParseVersion, DottedPartsOfOneToNineDigits) {
  using Parts = std::vector<std::uint32_t>;
  struct Case {
    std::string text;
    std::optional<Parts> want;
  } cases[] = {
      {"0.0.24", Parts{0, 0, 24}},
      {"  v0.0.24\t", Parts{0, 0, 24}},
      {"vV1.2", Parts{1, 2}},
      {"7", Parts{7}},
      {"00.01.025", Parts{0, 1, 25}},
      {"999999999.1", Parts{999999999, 1}},
      {"1234567890.1", std::nullopt},  // ten digits
      {"0.0.24-beta", std::nullopt},
      {"1..2", std::nullopt},
      {".1.2", std::nullopt},
      {"1.2.", std::nullopt},
      {"+1.2", std::nullopt},
      {"1. 2", std::nullopt},
      {"v", std::nullopt},
      {"", std::nullopt},
      {"\xEF\xBC\x91.2", std::nullopt},  // a full-width digit is not a digit here
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.want) << c.text;
}

TEST(ParseVersion, NewerPadsWithZeros) {
  struct Case {
    std::string a, b;
    bool newer;
  } cases[] = {
      {"0.0.24", "0.0.23", true},   {"0.0.23", "0.0.23", false}, {"0.0.23.0", "0.0.23", false},
      {"0.0.23.1", "0.0.23", true}, {"0.0.100", "0.0.23", true}, {"0.1", "0.0.23", true},
      {"0.0.22", "0.0.23", false},  {"v0.0.24", "0.0.23", true}, {"0.0.24-beta", "0.0.23", false},
      {"0.0.24", "x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace pelk
