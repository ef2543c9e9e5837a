/*
 * Finds the newest installer version named on the download page. The page is lowered, and for each
 * ".exe" up to kWindowScalars scalars before it form a window. Windows without "builder" are
 * skipped. Each remaining window is split into tokens of digits and dots, and keep_highest_version
 * keeps that window's highest version of three or more parts. The window bests are then compared
 * with is_newer to pick the page's newest.
 */
#include "update/download_page_scan.h"

#include "update/version_compare.h"
#include "util/text.h"

namespace pelk {

namespace {

// Characters (Unicode scalar values) looked at before each ".exe".
constexpr std::size_t kWindowScalars = 91;

// A UTF-8 continuation byte has the top two bits 10.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The start of the window that ends at end: up to kWindowScalars scalars back.
std::size_t window_start(std::string_view text, std::size_t end) {
  std::size_t start = end;
  for (std::size_t n = 0; n < kWindowScalars && start > 0; ++n) {
    // Stepping back one byte and then past continuation bytes lands start on the first byte of a
    // scalar. The walk stops early at the text's start.
    --start;
    while (start > 0 && is_continuation(text[start])) --start;
  }
  return start;
}

std::string joined(const std::vector<std::uint32_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i) text += '.';
    text += std::to_string(numbers[i]);
  }
  return text;
}

}  // namespace

void keep_highest_version(std::string& token, std::optional<std::vector<std::uint32_t>>& window_best) {
  // Trimming the dots lets a token like ".0.0.30." parse as "0.0.30"; parse_version rejects empty
  // parts.
  std::string_view trimmed = token;
  while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
  auto version = parse_version(trimmed);
  if (version && version->size() >= 3 && (!window_best || *version > *window_best)) window_best = std::move(version);
  token.clear();
}

std::optional<std::string> scan_download_page(std::string_view body) {
  const std::string page = to_lower(body);
  const std::string_view text = page;
  std::optional<std::string> best;
  std::string token;
  // The search resumes past the four bytes of ".exe", so windows of nearby matches may overlap.
  for (std::size_t at = text.find(".exe"); at != std::string_view::npos; at = text.find(".exe", at + 4)) {
    std::size_t start = window_start(text, at);
    std::string_view window = text.substr(start, at - start);
    if (window.find("builder") == std::string_view::npos) continue;
    std::optional<std::vector<std::uint32_t>> window_best;
    // Reset so that a token never spans two windows.
    token.clear();
    // Bytes of other scalars are never '.' or a digit, so a byte walk closes tokens alike.
    for (char c : window) {
      if (c == '.' || (c >= '0' && c <= '9'))
        token.push_back(c);
      else if (!token.empty())
        keep_highest_version(token, window_best);
    }
    // The window stops just before ".exe", so a version directly in front of it is closed here.
    if (!token.empty()) keep_highest_version(token, window_best);
    if (!window_best) continue;
    std::string candidate = joined(*window_best);
    if (!best || is_newer(candidate, *best)) best = std::move(candidate);
  }
  return best;
}

}  // namespace pelk
