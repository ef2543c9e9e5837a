#pragma once
// The developer tools check: every tool's installed version, the newest where it is known,
// and the Linux packages of the WSL distribution. It never fails: a probe that cannot answer
// degrades its own row.
#include <string>
#include <vector>

#include "core/service_addresses.h"
#include "tools/tool_host.h"
#include "tools/tool_info.h"

namespace pelk {

// Rows node, npm, rust, [apt], python, java, docker, in this order, probed side by side, each
// version command within services.tool_probe_limit ("unknown" past it). The Java row checks
// the java the local Android build runs: JAVA_HOME's when that is set.
std::vector<ToolInfo> tools_check_task(const std::string& distro, const ToolHost& host,
                                       const ServiceAddresses& services);

}  // namespace pelk
