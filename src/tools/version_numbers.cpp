/*
 * Reads a version number out of a tool's self-description. extract_version_numbers splits the text
 * into words at Unicode white space and drops each word's leading lower-case "v"s. It hands the
 * first word that then starts with an ASCII digit to digit_runs, which splits it into numbers at
 * every other character. version_from_output joins those numbers with dots.
 */
#include "tools/version_numbers.h"

#include <limits>

#include "util/text.h"

namespace pelk {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<std::uint64_t> digit_runs(std::string_view word) {
  std::vector<std::uint64_t> runs;
  std::size_t i = 0;
  while (i < word.size()) {
    if (!is_digit(word[i])) {
      ++i;
      continue;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < word.size() && is_digit(word[i]); ++i) {
      std::uint64_t digit = static_cast<std::uint64_t>(word[i] - '0');
      // Checked before multiplying, so value * 10 + digit never exceeds the 64-bit maximum. Once
      // set, the rest of the run is still consumed but the run yields 0. Thus
      // "99999999999999999999" gives 0, while 18446744073709551615 still fits.
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      if (!overflow) value = value * 10 + digit;
    }
    runs.push_back(overflow ? 0 : value);
  }
  return runs;
}

std::optional<std::vector<std::uint64_t>> extract_version_numbers(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Skip white space, then take the word up to the next white space.
    std::size_t next = i;
    // next_scalar moves next past one whole scalar, so multi-byte white space is skipped as a
    // unit.
    if (is_unicode_whitespace(next_scalar(text, next))) {
      i = next;
      continue;
    }
    std::size_t start = i;
    while (i < text.size()) {
      std::size_t after = i;
      if (is_unicode_whitespace(next_scalar(text, after))) break;
      i = after;
    }
    std::string_view word = text.substr(start, i - start);
    while (!word.empty() && word.front() == 'v') word.remove_prefix(1);
    // The first word that qualifies ends the search, so later words are never read.
    if (!word.empty() && is_digit(word.front())) return digit_runs(word);
  }
  return std::nullopt;
}

std::optional<std::string> version_from_output(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto numbers = extract_version_numbers(*text);
  if (!numbers) return std::nullopt;
  std::string joined;
  for (std::size_t k = 0; k < numbers->size(); ++k) {
    if (k) joined += '.';
    joined += std::to_string((*numbers)[k]);
  }
  return joined;
}

}  // namespace pelk
