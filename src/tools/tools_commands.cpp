#include "core/command_table.h"
#include "pienv/wsl.h"
#include "tools/tools_check.h"
#include "tools/tools_update.h"

namespace pelk {

namespace {

// Runs on a task thread of its own; allowed during a build and during an update.
Result<json::Value> cmd_tools_check(App& app, const CommandArgs&) {
  json::Value rows = json::Value::array();
  for (const auto& row : tools_check_task(configured_wsl_distro(app.state), this_system_tools(), app.services))
    rows.push(tool_info_json(row));
  return rows;
}

Result<json::Value> cmd_tools_update(App& app, const CommandArgs& args) {
  auto ids = args.strings("ids");
  if (!ids) return std::move(ids).take_error();
  if (app.state.build_running()) return fail("Wait for the running build to finish first");
  auto events = app.events;
  auto log = [events](const std::string& line) { events->emit("tools-log", json::quoted(line)); };
  json::Value results = json::Value::array();
  for (const auto& result : tools_update_task(ids.value(), configured_wsl_distro(app.state), this_system_tools(), log,
                                              app.services))
    results.push(tool_update_result_json(result));
  return results;
}

constexpr CommandEntry kToolsCommands[] = {
    {"tools_check", RunsOn::Task, cmd_tools_check},
    {"tools_update", RunsOn::Task, cmd_tools_update},
};

}  // namespace

// The developer tools: their check and their updates.
std::span<const CommandEntry> tools_commands() { return kToolsCommands; }

}  // namespace pelk
