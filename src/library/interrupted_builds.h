#pragma once
// Builds whose record still says "building" though nothing runs them any more: the program
// was closed or killed during them.
#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "library/build_record.h"

namespace pelk {

// Records the build as "interrupted" when its record says "building" and no process runs
// it: neither this program nor another on the same library holds its build folder's lock.
// meta is the record as read; it is updated to what the record says afterwards.
void settle_interrupted_build(AppState& state, const std::filesystem::path& project_dir, BuildMeta& meta);

}  // namespace pelk
