#include "core/command_table.h"
#include "pienv/pi_env.h"
#include "pienv/wsl.h"

namespace pelk {

namespace {

// Runs on a task thread of its own; it may take seconds and is allowed during a build.
Result<json::Value> cmd_pi_check(App& app, const CommandArgs&) {
  return serialize_pi_env_status(check_pi_env(configured_wsl_distro(app.state)));
}

constexpr CommandEntry kEngineCommands[] = {
    {"pi_check", RunsOn::Task, cmd_pi_check},
};

}  // namespace

// The commands of the build engine and the build environment (drops, Raspberry Pi checks).
std::span<const CommandEntry> engine_commands() { return kEngineCommands; }

}  // namespace pelk
