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

// Rows node, npm, rust, [apt], python, java, docker, probed one after another.
std::vector<ToolInfo> tools_check_task(const std::string& distro, const ToolHost& host,
                                       const ServiceAddresses& services);

// What `java -version` names between its first pair of double quotes (exit code ignored).
std::optional<std::string> java_version(const ToolHost& host);

}  // namespace pelk
