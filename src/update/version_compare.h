#pragma once
// Application versions: dotted numbers, each part 1 to 9 digits, after an optional "v".
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pelk {

// Trimmed, leading "v"s and "V"s removed, then parts of 1 to 9 ASCII digits split at "."; nothing
// for anything else.
std::optional<std::vector<std::uint32_t>> parse_version(std::string_view text);

// a is greater than b, the shorter padded with zeros; false when either does not parse.
bool is_newer(std::string_view a, std::string_view b);

}  // namespace pelk
