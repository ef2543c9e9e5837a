#pragma once
// The Linux packages of the WSL distribution: how many updates apt has, and bringing them in.
// Both scripts run as root.
#include <cstdint>
#include <optional>
#include <string>

#include "core/service_addresses.h"
#include "tools/tool_info.h"

namespace pelk {

// Refreshes the package lists quietly, then prints "UPGRADABLE:{n}" with the number of
// packages a simulated upgrade would install; prints nothing when apt-get cannot simulate.
extern const char* const kAptUpgradableProbe;

// Upgrades every package; prints "APTDONE" only when both apt-get steps succeeded.
extern const char* const kAptUpgradeScript;

// A line "UPGRADABLE:{n}" (trimmed, n an unsigned 32-bit number with an optional "+") sets
// the count, one that does not read clears it; other lines change nothing.
void parse_upgradable_line(const std::string& line, std::optional<std::uint32_t>& count);

// The "apt" row of the tools check, or nothing when the name is not valid, WSL is absent or
// the distribution is not installed. A list of distributions or a count that does not come
// within its limit of services (wsl_list_limit, apt_probe_limit), or a list that cannot run
// although wsl.exe is there, leaves Linux unreached; a count that could not start within its
// limit for another run as root says Linux is busy with another task.
std::optional<ToolInfo> linux_packages_row(const std::string& distro, const ServiceAddresses& services);

}  // namespace pelk
