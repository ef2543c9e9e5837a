#pragma once
// Builds' working folders under the project's ".work", and the ones that builds which never
// ended (the program was closed or killed during them) left behind.
#include <filesystem>
#include <string>

#include "core/app_state.h"

namespace pelk {

// The working folder of build id: the project folder's ".work" joined with the id.
std::filesystem::path work_dir_of(const std::filesystem::path& project_dir, const std::string& id);

// Removes the working folder of the project's build id when that build is not running, in
// this program or in another process. Links inside are removed, never followed. A folder
// already gone is fine; one that cannot be removed stays, without a word.
void remove_left_work_dir(AppState& state, const std::filesystem::path& project_dir, const std::string& project,
                          const std::string& id);

// The same for every build of the project whose record still says "building".
void remove_interrupted_work_dirs(AppState& state, const std::filesystem::path& project_dir,
                                  const std::string& project);

}  // namespace pelk
