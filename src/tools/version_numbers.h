#pragma once
// Reading version numbers out of what a tool prints about itself ("rustc 1.76.0 (2024-02-04)").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelk {

// Every maximal run of ASCII digits in word, in order; a run too large for 64 bits counts as 0.
std::vector<std::uint64_t> digit_runs(std::string_view word);

// The digit runs of the first white-space separated word that starts with a digit once its
// leading "v"s are removed; nothing when no word does.
std::optional<std::vector<std::uint64_t>> extract_version_numbers(std::string_view text);

// Those numbers joined with "." ("v20.11.1" gives "20.11.1"), or nothing.
std::optional<std::string> version_from_output(const std::optional<std::string>& text);

}  // namespace pelk
