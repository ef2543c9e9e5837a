#pragma once
// Whether this PC can build Raspberry Pi images: WSL, the distribution, its tools, Docker.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_addresses.h"
#include "util/json.h"

namespace pelk {

struct PiEnvStatus {
  std::string distroName;
  bool wsl = false;
  bool distro = false;
  std::string docker = "unknown";  // "ok", "down", "none" or "unknown"
  std::vector<std::string> missingTools;
  std::vector<std::string> missing;  // sentences for the user
  bool ready = false;
  // WSL is there but the list or the probe did not answer: nothing is known to be missing.
  bool unreachable = false;
  // The probe waited its whole limit for another of the program's own looks into the
  // distribution: nothing is known yet, and Linux is not to blame.
  bool busy = false;
};

// Lists the distributions and, when the name is listed, runs the probe in it as the default
// user, each within its limit of services (wsl_list_limit, pi_check_limit). A list or probe
// that does not answer within its limit, or cannot run although wsl.exe is there, leaves the
// status unreachable: WSL there, nothing missing, not ready. A probe that could not start
// within its limit because another look held the distribution's script file leaves it busy,
// likewise. Never fails: every problem shows in the status. Blocks for seconds.
PiEnvStatus check_pi_env(std::string distro, const ServiceAddresses& services = ServiceAddresses());

// The status of a listed distribution that did not answer, or whose look had to wait for
// another one, without looking again.
PiEnvStatus unreached_pi_env(std::string distro);
PiEnvStatus busy_pi_env(std::string distro);

// What to do when Linux does not answer, as a sentence that follows another.
std::string unanswered_advice();

// {distroName, wsl, distro, docker, missingTools, missing, ready} in this order, then
// "unreachable": true or "busy": true where it is.
json::Value serialize_pi_env_status(const PiEnvStatus& status);

// The tool name of a "MISSING:" line (trimmed, may be empty), else nothing.
std::optional<std::string> missing_tool_name(std::string_view line);

// The probe script run inside the distribution.
extern const char* const pi_check_probe;

}  // namespace pelk
