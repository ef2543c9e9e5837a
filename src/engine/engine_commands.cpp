#include "core/command_table.h"
#include "pienv/pi_cache.h"
#include "pienv/pi_env.h"
#include "pienv/pi_install.h"
#include "pienv/wsl.h"

namespace pelk {

namespace {

// Set-up and clearing change what a running build works with; they wait for it to end.
constexpr const char* kWaitForBuild = "Wait for the running build to finish first";

void emit_pi_setup_log(App& app, const std::string& line) {
  if (!app.events) return;
  try {
    app.events->emit("pi-setup-log", json::quoted(line));
  } catch (...) {
    // A line that cannot reach the page does not stop the set-up.
  }
}

// Each runs on a task thread of its own; they may take seconds (the set-up minutes).
Result<json::Value> cmd_pi_check(App& app, const CommandArgs&) {
  return serialize_pi_env_status(check_pi_env(configured_wsl_distro(app.state), app.services));
}

Result<json::Value> cmd_pi_install(App& app, const CommandArgs&) {
  if (app.state.build_running()) return fail(kWaitForBuild);
  std::string distro = configured_wsl_distro(app.state);
  auto result =
      pi_install_task(distro, [&app](const std::string& line) { emit_pi_setup_log(app, line); }, app.services);
  return serialize_pi_install_result(result);
}

Result<json::Value> cmd_pi_cache_info(App& app, const CommandArgs&) {
  return serialize_pi_cache_info(pi_cache_info_task(configured_wsl_distro(app.state), app.services));
}

Result<json::Value> cmd_pi_cache_clear(App& app, const CommandArgs&) {
  if (app.state.build_running()) return fail(kWaitForBuild);
  if (auto cleared = pi_cache_clear_task(configured_wsl_distro(app.state), app.services); !cleared)
    return std::move(cleared).take_error();
  return json::Value();
}

constexpr CommandEntry kEngineCommands[] = {
    {"pi_check", RunsOn::Task, cmd_pi_check},
    {"pi_install", RunsOn::Task, cmd_pi_install},
    {"pi_cache_info", RunsOn::Task, cmd_pi_cache_info},
    {"pi_cache_clear", RunsOn::Task, cmd_pi_cache_clear},
};

}  // namespace

// The commands of the build engine and the build environment (drops, Raspberry Pi checks).
std::span<const CommandEntry> engine_commands() { return kEngineCommands; }

}  // namespace pelk
