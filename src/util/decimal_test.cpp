/*
 * Checks parse_unsigned_decimal against a table of accepted and refused texts, then checks that
 * max is inclusive.
 */
#include "util/decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace pelk {
namespace {

TEST(ParseUnsignedDecimal, Table) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> want;
  } cases[] = {
      {"0", 0u},
      {"+123", 123u},
      {"007", 7u},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"12a", std::nullopt},
      {"1.5", std::nullopt},
  };
  // Uses the default max, the whole uint64 range: 18446744073709551615 (2^64-1) passes and one
  // more is refused.
  for (const auto& c : cases) EXPECT_EQ(parse_unsigned_decimal(c.text), c.want) << c.text;
  // With max 4294967295, the bound itself passes and 4294967296 is refused.
  EXPECT_EQ(parse_unsigned_decimal("4294967295", 4294967295u), 4294967295u);
  EXPECT_EQ(parse_unsigned_decimal("4294967296", 4294967295u), std::nullopt);
}

}  // namespace
}  // namespace pelk
