#include "tools/linux_packages.h"

#include "pienv/wsl.h"
#include "util/text.h"

namespace pelk {

// apt-get's own success decides whether a count is printed: grep -c counts 0 lines of no
// input as well, which would read as "up to date" when apt-get cannot run at all.
const char* const kAptUpgradableProbe =
    "export DEBIAN_FRONTEND=noninteractive\n"
    "apt-get update -qq >/dev/null 2>&1\n"
    "out=$(apt-get -s upgrade 2>/dev/null) && echo \"UPGRADABLE:$(printf '%s\\n' \"$out\" | grep -c '^Inst')\"\n";

const char* const kAptUpgradeScript =
    "export DEBIAN_FRONTEND=noninteractive\n"
    "apt-get update && apt-get -y -o Dpkg::Options::=--force-confold upgrade && echo APTDONE\n";

void parse_upgradable_line(const std::string& line, std::optional<std::uint32_t>& count) {
  constexpr std::string_view kMarker = "UPGRADABLE:";
  std::string_view text = trim_whitespace(line);
  if (text.substr(0, kMarker.size()) != kMarker) return;
  std::string_view number = trim_whitespace(text.substr(kMarker.size()));
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  count.reset();
  if (number.empty()) return;
  std::uint64_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return;
  }
  count = static_cast<std::uint32_t>(value);
}

std::optional<ToolInfo> linux_packages_row(const std::string& distro, const ServiceAddresses& services) {
  if (!is_valid_distro_name(distro)) return std::nullopt;
  ToolInfo row{"apt", "Linux packages (" + distro + ")", std::nullopt, std::nullopt, "unknown", "Could not reach Linux"};
  auto installed = list_wsl_distros(services.wsl_list_limit);
  // A WSL that does not answer is there but out of reach.
  if (!installed && !is_wsl_absent(installed.error())) return row;
  if (!installed || !is_listed_distro(*installed, distro)) return std::nullopt;
  std::optional<std::uint32_t> count;
  // Only the count matters: the run's own outcome shows in it. A count of a run stopped at
  // its limit is not one apt-get finished.
  auto ran = run_wsl_bash(
      distro, true, kAptUpgradableProbe, [&](const std::string& line) { parse_upgradable_line(line, count); },
      WslScriptLimits(services.pi_check_limit, services.apt_probe_limit));
  // Root's script file held by another run (an apt upgrade, the Pi set-up): Linux is not to blame.
  if (!ran && ran.error() == kWslScriptBusy) {
    row.note = "Busy with another task in Linux; check again later";
    return row;
  }
  if (!ran && ran.error() == kPastTimeLimit) count.reset();
  if (!count) return row;
  row.note = "Used by Raspberry Pi image builds";
  if (*count == 0) {
    row.installed = "up to date";
    row.status = "ok";
  } else {
    row.installed = "out of date";
    row.latest = std::to_string(*count) + " update(s)";
    row.status = "update";
  }
  return row;
}

}  // namespace pelk
