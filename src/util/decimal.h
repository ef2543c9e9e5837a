#pragma once
// Unsigned decimal numbers as tools print them.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace pelk {

// An optional "+", then one or more ASCII digits and nothing else, no larger than max.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text,
                                                    std::uint64_t max = std::numeric_limits<std::uint64_t>::max());

}  // namespace pelk
