#pragma once
// What copies into a project's builds left when a kill cut them off: their temporary files in
// the builds' own folders. A listing removes those of the builds it lists; a build's start
// clears the whole project's, and the program's start the whole library's.
#include <filesystem>

#include "core/app.h"

namespace pelk {

// Removes, on a thread of its own, the temporary files that no copy holds in the sub-folders
// of every build of the project; copies still running, in any process, keep theirs.
void clear_copy_leftovers(App& app, const std::filesystem::path& project_dir);

// The same for every project of the library, on one thread.
void clear_library_copy_leftovers(App& app, const std::filesystem::path& root);

}  // namespace pelk
