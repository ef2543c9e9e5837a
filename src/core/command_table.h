#pragma once
// The commands the page can call: name, where it runs, and its body.
#include <span>
#include <string_view>

#include "core/app.h"
#include "core/command_args.h"
#include "util/json.h"
#include "util/result.h"

namespace pelk {

enum class RunsOn { Inline, Task };

using CommandBody = Result<json::Value> (*)(App& app, const CommandArgs& args);
// A body that writes its answer as compact JSON text itself, piece by piece: for answers too
// large to hold as a value tree before they are written.
using CommandTextBody = Result<std::string> (*)(App& app, const CommandArgs& args);

struct CommandEntry {
  std::string_view name;
  RunsOn runs;
  CommandBody body;
  CommandTextBody text_body = nullptr;  // answers instead of body when set
};

// Each subsystem lists its own commands; the table is their union.
std::span<const CommandEntry> core_commands();
std::span<const CommandEntry> library_commands();
std::span<const CommandEntry> engine_commands();
std::span<const CommandEntry> tools_commands();
std::span<const CommandEntry> update_commands();

std::span<const CommandEntry> command_table();
const CommandEntry* find_command(std::string_view name);

}  // namespace pelk
