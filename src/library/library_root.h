#pragma once
// The library root: where every project and build lives, its default, and its marker.
#include <filesystem>

#include "core/app_state.h"
#include "util/result.h"

namespace pelk {

// libraryRoot when it is not blank, else the default library; created when missing.
Result<std::filesystem::path> library_root(AppState& state);
// "Pelk Builder" at the root of the program's drive, else in Documents (not created there).
Result<std::filesystem::path> default_library();
// Writes the marker file into root and the root's path into library-path.txt beside
// settings.json. Failures are ignored.
void write_library_marker(const std::filesystem::path& root);

}  // namespace pelk
