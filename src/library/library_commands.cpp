#include "core/command_table.h"

namespace pelk {

// The library's commands: projects, builds, notes, logs, filing, opening, clipboard.
std::span<const CommandEntry> library_commands() { return {}; }

}  // namespace pelk
