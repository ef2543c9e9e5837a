#include "core/command_table.h"
#include "update/check_update.h"

namespace pelk {

namespace {

// Reads no settings and runs at any time, also several at once.
Result<json::Value> cmd_check_update(App& app, const CommandArgs&) {
  return update_info_json(check_update_task(app.services));
}

constexpr CommandEntry kUpdateCommands[] = {
    {"check_update", RunsOn::Task, cmd_check_update},
};

}  // namespace

// The check for a newer version of the application.
std::span<const CommandEntry> update_commands() { return kUpdateCommands; }

}  // namespace pelk
