#include "core/command_table.h"

namespace pelk {

// The commands of the build engine and the build environment (drops, Raspberry Pi checks).
std::span<const CommandEntry> engine_commands() { return {}; }

}  // namespace pelk
