/*
 * Builds tool rows and decides their status, then writes a row as a JSON object in which absent
 * versions appear as null. tool_record compares the version numbers taken from both texts, while
 * info_tool_record never compares versions.
 */
#include "tools/tool_info.h"

#include <algorithm>

#include "tools/version_numbers.h"

namespace pelk {

namespace {

json::Value text_or_null(const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(); }

}  // namespace

ToolInfo tool_record(std::string id, std::string name, std::optional<std::string> installed,
                     std::optional<std::string> latest, std::string note) {
  std::string status;
  if (!installed) {
    status = "missing";
  } else if (!latest) {
    status = "unknown";
  } else {
    auto have = extract_version_numbers(*installed);
    auto newest = extract_version_numbers(*latest);
    // When either text yields no numbers, the two cannot be compared, and the row counts as "ok".
    if (!have || !newest) {
      status = "ok";
    } else {
      // The shorter list is padded with zeros. For example, "1.76" becomes [1,76,0] and equals
      // "1.76.0", but against [1,76,0,1] the latest is greater, giving "update".
      std::size_t length = std::max(have->size(), newest->size());
      have->resize(length, 0);
      newest->resize(length, 0);
      // The vectors compare element by element, so 1.10 is greater than 1.9 by number, not by
      // text, and an installed version newer than the latest stays "ok".
      status = *newest > *have ? "update" : "ok";
    }
  }
  return {std::move(id), std::move(name), std::move(installed), std::move(latest), std::move(status), std::move(note)};
}

ToolInfo info_tool_record(std::string id, std::string name, std::optional<std::string> installed, std::string note) {
  std::string status = installed ? "info" : "missing";
  return {std::move(id), std::move(name), std::move(installed), std::nullopt, std::move(status), std::move(note)};
}

json::Value tool_info_json(const ToolInfo& tool) {
  json::Value v = json::Value::object();
  v.set("id", tool.id)
      .set("name", tool.name)
      .set("installed", text_or_null(tool.installed))
      .set("latest", text_or_null(tool.latest))
      .set("status", tool.status)
      .set("note", tool.note);
  return v;
}

}  // namespace pelk
