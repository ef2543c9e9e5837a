#pragma once
// One row of the developer tools list: installed and newest version, and what that means.
#include <optional>
#include <string>

#include "util/json.h"

namespace pelk {

struct ToolInfo {
  std::string id;
  std::string name;
  std::optional<std::string> installed;
  std::optional<std::string> latest;
  std::string status;  // "ok", "update", "missing", "unknown" or "info"
  std::string note;
};

// Status from the two versions: "missing" without installed, "unknown" without latest,
// "update" when latest's numbers (padded with zeros) are greater, else "ok" (also when either
// text holds no version word).
ToolInfo tool_record(std::string id, std::string name, std::optional<std::string> installed,
                     std::optional<std::string> latest, std::string note);

// A tool that is only reported: "info", or "missing" without installed.
ToolInfo info_tool_record(std::string id, std::string name, std::optional<std::string> installed, std::string note);

json::Value tool_info_json(const ToolInfo& tool);

}  // namespace pelk
