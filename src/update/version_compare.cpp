/*
 * parse_version reads a dotted version, after trimming white space and any leading "v" or "V",
 * into 32-bit parts. is_newer compares two such versions after padding the shorter one with zeros.
 */
#include "update/version_compare.h"

#include <algorithm>

#include "util/text.h"

namespace pelk {

std::optional<std::vector<std::uint32_t>> parse_version(std::string_view text) {
  text = trim_whitespace(text);
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::vector<std::uint32_t> parts;
  while (true) {
    std::size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    // Every part needs one to nine digits, so a part is at most 999999999 and fits in 32 bits.
    // Empty parts, as in "1..2" or "1.", fail.
    if (part.empty() || part.size() > 9) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    parts.push_back(value);
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool is_newer(std::string_view a, std::string_view b) {
  auto left = parse_version(a), right = parse_version(b);
  // An unparseable side on either end makes the answer false.
  if (!left || !right) return false;
  std::size_t length = std::max(left->size(), right->size());
  // Padding with zeros makes "1.2" and "1.2.0" equal, so neither is newer.
  left->resize(length, 0);
  right->resize(length, 0);
  return *left > *right;
}

}  // namespace pelk
