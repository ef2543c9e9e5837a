#pragma once
// Updating chosen developer tools with their own installers, one after another in a fixed
// order (node, rust, npm, apt), every output line sent on as a "tools-log" line.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/service_addresses.h"
#include "tools/tool_host.h"
#include "util/json.h"

namespace pelk {

struct ToolUpdateResult {
  std::string id;
  std::string name;
  bool ok = false;
  std::string message;  // "Updated", or why not
};

// Sends one "tools-log" line.
using ToolsLog = std::function<void(const std::string& line)>;

// Works the rows named in ids (unknown ids ignored, repeats once) and answers their results in
// row order. One update at a time: a second call waits until the first has ended. The version
// commands asked before an installer runs get the services' tool_probe_limit each; past it, the
// tool counts as not found. The apt upgrade takes as long as it takes, its script stored within
// the services' pi_check_limit.
std::vector<ToolUpdateResult> tools_update_task(const std::vector<std::string>& ids, const std::string& distro,
                                                const ToolHost& host, const ToolsLog& log,
                                                const ServiceAddresses& services);

json::Value tool_update_result_json(const ToolUpdateResult& result);

}  // namespace pelk
