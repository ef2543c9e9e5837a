#include "core/command_table.h"

#include "core/build_control.h"
#include "core/settings_store.h"

#include <vector>

namespace pelk {

namespace {

Result<json::Value> cmd_get_settings(App& app, const CommandArgs&) { return get_settings(app); }

Result<json::Value> cmd_set_settings(App& app, const CommandArgs& args) {
  auto value = args.value("settings");
  if (!value) return std::move(value).take_error();
  auto settings = settings_from_json(*value.value());
  if (!settings) return args.error("settings", settings.error());
  return set_settings(app, std::move(settings).value());
}

Result<json::Value> cmd_active_build(App& app, const CommandArgs&) { return active_build(app.state); }

Result<json::Value> cmd_cancel_build(App& app, const CommandArgs&) {
  stop_active_build(app.state);
  return json::Value();
}

constexpr CommandEntry kCoreCommands[] = {
    {"get_settings", RunsOn::Inline, cmd_get_settings},
    {"set_settings", RunsOn::Inline, cmd_set_settings},
    {"active_build", RunsOn::Inline, cmd_active_build},
    {"cancel_build", RunsOn::Inline, cmd_cancel_build},
};

}  // namespace

std::span<const CommandEntry> core_commands() { return kCoreCommands; }

std::span<const CommandEntry> command_table() {
  static const std::vector<CommandEntry> table = [] {
    std::vector<CommandEntry> all;
    for (auto part : {core_commands(), library_commands(), engine_commands(), tools_commands(), update_commands()})
      all.insert(all.end(), part.begin(), part.end());
    return all;
  }();
  return table;
}

const CommandEntry* find_command(std::string_view name) {
  // Length first, bytes only among names of that length; no allocation.
  for (const auto& entry : command_table())
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  return nullptr;
}

}  // namespace pelk
