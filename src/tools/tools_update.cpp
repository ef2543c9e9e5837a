/*
 * Runs the chosen tool updates, each through that tool's own installer, and reports one result per
 * tool. tools_update_task holds a function-wide lock for the whole run and probes node once to
 * pick winget's verb. It then walks a fixed row table, and each row's lambda calls a helper that
 * returns an Outcome. Every helper sends its command's output through stream_to_tools_log. The
 * task frames each row with a header line and a done or FAILED line. tool_update_result_json turns
 * one result into a JSON object.
 */
#include "tools/tools_update.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "pienv/wsl.h"
#include "tools/linux_packages.h"
#include "util/text.h"

namespace pelk {

namespace {

// Returned as the node row's failure text when the winget version probe gives no text.
constexpr const char* kWingetMissing =
    "winget (Windows Package Manager) was not found. Install or update \"App Installer\" from the Microsoft "
    "Store, or update this tool by hand";
// winget's "no newer package" (0x8A15002B) is as good as an update.
constexpr int kWingetNoUpgrade = -1978335189;

using Outcome = std::optional<std::string>;  // nothing: success; else the failure text

std::string code_text(int code) { return std::to_string(code); }

// Runs a command with its output lines, end white space removed, as "tools-log" lines.
Result<int> stream_to_tools_log(const ToolHost& host, const ProcessOptions& command, const ToolsLog& log) {
  return host.stream(command, [&](const std::string& line) { log(std::string(trim_end_whitespace(line))); });
}

Outcome update_node(const ToolHost& host, const std::string& verb, const ToolsLog& log,
                    std::chrono::milliseconds version_limit) {
  // No version text, whether winget is absent or the probe passed version_limit, stops the row
  // here, before any install command runs.
  if (!probe_cmd_output(host, "winget", "--version", version_limit).text) return kWingetMissing;
  auto ran = stream_to_tools_log(host,
                                 host.command("winget", {verb, "--id", "OpenJS.NodeJS.LTS", "-e", "--silent",
                                                         "--accept-source-agreements", "--accept-package-agreements"}),
                                 log);
  // A command that could not run gives its error text with no prefix, unlike update_with's "could
  // not run" form.
  if (!ran) return ran.error();
  // Both a clean exit and kWingetNoUpgrade count as success; any other code, for example 5, gives
  // "winget stopped with code 5".
  if (ran.value() == 0 || ran.value() == kWingetNoUpgrade) return std::nullopt;
  return "winget stopped with code " + code_text(ran.value());
}

Outcome update_with(const ToolHost& host, const std::string& program, const std::vector<std::string>& args,
                    const ToolsLog& log) {
  auto ran = stream_to_tools_log(host, host.command(program, args), log);
  if (!ran) return "could not run " + program + ": " + ran.error();
  if (ran.value() != 0) return program + " stopped with code " + code_text(ran.value());
  return std::nullopt;
}

Outcome update_linux_packages(const std::string& distro, const ToolsLog& log, const ServiceAddresses& services) {
  // The name is checked before any bash script runs, so a bad name never reaches WSL.
  if (!is_valid_distro_name(distro)) return std::string("Bad Linux name");
  bool done = false;
  auto ran = run_wsl_bash(
      distro, true, kAptUpgradeScript,
      [&](const std::string& line) {
        // Success is judged by the APTDONE marker line the script prints, compared after trimming
        // both ends, not by the exit code. The marker line is still logged.
        if (trim_whitespace(line) == "APTDONE") done = true;
        log(std::string(trim_end_whitespace(line)));
      },
      WslScriptLimits(services.pi_check_limit, std::nullopt));
  if (!ran) return ran.error();
  if (done) return std::nullopt;
  // The script ran to its end without printing the marker, so its exit code is reported.
  return "apt stopped with code " + code_text(ran.value());
}

}  // namespace

std::vector<ToolUpdateResult> tools_update_task(const std::vector<std::string>& ids, const std::string& distro,
                                                const ToolHost& host, const ToolsLog& log,
                                                const ServiceAddresses& services) {
  const auto version_limit = services.tool_probe_limit;
  // Installers of one machine must not run over each other, and each call's log stays whole.
  static std::mutex one_update_at_a_time;
  std::lock_guard hold(one_update_at_a_time);

  // Probed once before any row, even when "node" is not among ids. A node that prints a version
  // makes winget upgrade; otherwise winget installs.
  const std::string verb = probe_cmd_output(host, "node", "--version", version_limit).text ? "upgrade" : "install";
  struct Row {
    const char* id;
    const char* name;
    std::function<Outcome()> run;
  };
  // This table's order fixes both the run order and the result order. For example, ids
  // {"npm","rust","node"} give node, rust, npm.
  const Row rows[] = {
      {"node", "Node.js (LTS)", [&] { return update_node(host, verb, log, version_limit); }},
      {"rust", "Rust (stable)", [&] { return update_with(host, "rustup", {"update", "stable"}, log); }},
      {"npm", "npm", [&] { return update_with(host, "npm", {"install", "-g", "npm@latest"}, log); }},
      {"apt", "Linux packages", [&] { return update_linux_packages(distro, log, services); }},
  };
  std::vector<ToolUpdateResult> results;
  for (const auto& row : rows) {
    // Rows are matched against ids, not the other way round. Unknown ids therefore never match,
    // and a repeated id still runs its row once.
    if (std::find(ids.begin(), ids.end(), row.id) == ids.end()) continue;
    const std::string name = row.name;
    log("===== " + name + " =====");
    // The row runs after its header line. A success is recorded with the message "Updated", a
    // failure with the helper's text.
    Outcome failure = row.run();
    if (failure) {
      log(name + ": FAILED - " + *failure);
      results.push_back({row.id, name, false, *failure});
    } else {
      log(name + ": done");
      results.push_back({row.id, name, true, "Updated"});
    }
  }
  return results;
}

json::Value tool_update_result_json(const ToolUpdateResult& result) {
  json::Value v = json::Value::object();
  // Writes the keys id, name, ok and message, which the tests compare as compact JSON in that
  // order.
  v.set("id", result.id).set("name", result.name).set("ok", result.ok).set("message", result.message);
  return v;
}

}  // namespace pelk
