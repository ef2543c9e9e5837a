/*
 * Decides whether a WSL distribution can build Raspberry Pi images. check_pi_env lists the
 * distributions, runs a short bash probe in the listed one, and turns its MISSING: and DOCKER:
 * lines into a PiEnvStatus with sentences for the user. unreached_pi_env and busy_pi_env build the
 * status for a look that did not answer or had to wait, without running anything, both from
 * nothing_known. serialize_pi_env_status writes the status as JSON, and unanswered_advice supplies
 * the sentence appended to not-answered messages.
 */
#include "pienv/pi_env.h"

#include "pienv/wsl.h"
#include "util/text.h"

namespace pelk {

// Prints MISSING:<name> for each of git, go and unzip not on PATH, then exactly one DOCKER: line.
// It says ok when docker info succeeds, down when the command exists but info fails, and none
// without the command.
const char* const pi_check_probe =
    "for c in git go unzip; do command -v \"$c\" >/dev/null 2>&1 || echo \"MISSING:$c\"; done\n"
    "if command -v docker >/dev/null 2>&1; then if docker info >/dev/null 2>&1; then echo DOCKER:ok; else echo "
    "DOCKER:down; fi; else echo DOCKER:none; fi\n";

std::optional<std::string> missing_tool_name(std::string_view line) {
  constexpr std::string_view kPrefix = "MISSING:";
  // The prefix must start the line exactly: " MISSING:git" and "missing:git" are not tool lines.
  if (line.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  return std::string(trim_whitespace(line.substr(kPrefix.size())));
}

namespace {

// A WSL that did not answer, or that the program's own look kept busy, is there: it lacks
// nothing that is known, and nothing is offered.
PiEnvStatus nothing_known(std::string distro, bool listed) {
  PiEnvStatus status;
  status.distroName = std::move(distro);
  status.wsl = true;
  status.distro = listed;
  return status;
}

PiEnvStatus unreached(std::string distro, bool listed) {
  PiEnvStatus status = nothing_known(std::move(distro), listed);
  status.unreachable = true;
  return status;
}

}  // namespace

PiEnvStatus unreached_pi_env(std::string distro) { return unreached(std::move(distro), true); }

PiEnvStatus busy_pi_env(std::string distro) {
  PiEnvStatus status = nothing_known(std::move(distro), true);
  status.busy = true;
  return status;
}

std::string unanswered_advice() {
  return " Restart it by running wsl --shutdown in a Command Prompt, or restart the PC, then check again.";
}

PiEnvStatus check_pi_env(std::string distro, const ServiceAddresses& services) {
  PiEnvStatus status;
  status.distroName = std::move(distro);
  auto distros = list_wsl_distros(services.wsl_list_limit);
  // A list that fails for any reason other than an absent WSL is unreachable, with distro false
  // since nothing was listed.
  if (!distros && !is_wsl_absent(distros.error())) return unreached(std::move(status.distroName), false);
  // With no WSL at all, wsl and distro stay false and docker stays "unknown", but the missing
  // sentences below are still filled.
  status.wsl = distros.ok();
  bool listed = distros && is_listed_distro(*distros, status.distroName);
  if (listed) {
    status.distro = true;
    KeptLines kept;
    auto run = run_wsl_bash(
        status.distroName, false, pi_check_probe, [&](const std::string& line) { collect_line(line, kept); },
        WslScriptLimits(services.pi_check_limit, services.pi_check_limit));
    // Only the lines count, never the probe's exit code; past their bounds nothing is read.
    if (!run)
      return run.error() == kWslScriptBusy ? busy_pi_env(std::move(status.distroName))
                                           : unreached_pi_env(std::move(status.distroName));
    const auto& lines = kept.lines();
    // Tool names keep the probe's order, so missing lists git before unzip.
    for (const auto& line : lines)
      if (auto tool = missing_tool_name(line)) status.missingTools.push_back(*tool);
    for (const auto& line : lines) {
      // Only the first DOCKER: line counts; with none, docker stays "unknown".
      if (line.size() >= 7 && line.compare(0, 7, "DOCKER:") == 0) {
        status.docker = std::string(trim_whitespace(std::string_view(line).substr(7)));
        break;
      }
    }
    for (const auto& tool : status.missingTools) status.missing.push_back(tool + " (a build tool inside Linux)");
  } else {
    status.missing.push_back("Linux (" + status.distroName + ") on WSL, Windows' built-in Linux support");
  }
  // An unlisted distribution also gets the Docker sentence, though its docker is still "unknown".
  // A listed one with "unknown" gets no Docker sentence and is simply not ready.
  if (!listed || status.docker == "none")
    status.missing.push_back("Docker (builds the image) with Pi emulation");
  else if (status.docker == "down")
    status.missing.push_back("Docker is installed but not running");
  // Ready needs all three: the name listed, no missing tool, and docker exactly "ok".
  status.ready = listed && status.missingTools.empty() && status.docker == "ok";
  return status;
}

json::Value serialize_pi_env_status(const PiEnvStatus& status) {
  json::Value tools = json::Value::array();
  for (const auto& t : status.missingTools) tools.push(t);
  json::Value missing = json::Value::array();
  for (const auto& m : status.missing) missing.push(m);
  json::Value value = json::Value::object();
  value.set("distroName", status.distroName)
      .set("wsl", status.wsl)
      .set("distro", status.distro)
      .set("docker", status.docker)
      .set("missingTools", std::move(tools))
      .set("missing", std::move(missing))
      .set("ready", status.ready);
  // Only where it is so: every other answer stays as it always was.
  if (status.unreachable) value.set("unreachable", true);
  if (status.busy) value.set("busy", true);
  return value;
}

}  // namespace pelk
