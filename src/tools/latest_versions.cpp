/*
 * Pulls a version string out of three sources: a JSON release index, a JSON document and the text
 * printed by rustup's check. Each returns nothing, rather than an error, when the input does not
 * have the expected shape.
 */
#include "tools/latest_versions.h"

#include "tools/version_numbers.h"
#include "util/json.h"
#include "util/text.h"

namespace pelk {

std::optional<std::string> latest_node_lts(std::string_view index_body) {
  auto index = json::parse(index_body);
  if (!index || !index->is_array()) return std::nullopt;
  // The first entry whose lts is a text decides, even when that entry's version is unusable; later
  // entries are never looked at.
  for (const auto& release : index->as_array()) {
    const json::Value* lts = release.find("lts");
    if (!lts || !lts->is_string()) continue;
    const json::Value* version = release.find("version");
    if (!version || !version->is_string()) return std::nullopt;
    std::string_view text = version->as_string();
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    return std::string(text);
  }
  return std::nullopt;
}

std::optional<std::string> latest_npm(std::string_view latest_body) {
  auto document = json::parse(latest_body);
  if (!document) return std::nullopt;
  const json::Value* version = document->find("version");
  if (!version || !version->is_string()) return std::nullopt;
  return version->as_string();
}

std::optional<std::string> latest_rust_stable(std::string_view check_output, const std::string& installed) {
  std::optional<std::string> latest;
  // Splits on newlines and drops a trailing carriage return, so CRLF output matches too. A last
  // line without a newline is still read.
  while (!check_output.empty()) {
    std::size_t end = check_output.find('\n');
    std::string_view line = check_output.substr(0, end);
    check_output.remove_prefix(end == std::string_view::npos ? check_output.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view start = line;
    while (!start.empty()) {
      std::size_t next = 0;
      // Skips leading whitespace one Unicode scalar at a time, so "  \tstable ..." still counts as
      // a stable line.
      if (!is_unicode_whitespace(next_scalar(start, next))) break;
      start.remove_prefix(next);
    }
    if (start.substr(0, 6) != "stable") continue;
    // The arrow is searched for in the whole line. A stable line with neither an arrow nor "up to
    // date" keeps the earlier answer.
    if (auto arrow = line.find("->"); arrow != std::string_view::npos)
      latest = version_from_output(std::string(line.substr(arrow + 2)));
    else if (to_lower(line).find("up to date") != std::string::npos)  // "Up to date" before rustup 1.28
      latest = installed;
  }
  return latest;
}

}  // namespace pelk
