#pragma once
// Builds' working folders under the project's ".work", and the ones left behind: by builds
// that never ended (the program was closed or killed during them) and by removals that did
// not finish.
#include <filesystem>
#include <string>

#include "core/app.h"
#include "util/tree_removal.h"

namespace pelk {

// The working folder of build id: the project folder's ".work" joined with the id.
std::filesystem::path work_dir_of(const std::filesystem::path& project_dir, const std::string& id);

// Removes the working folder of build id at its end, never following links nor entering
// another mount. It is moved aside first, so that whatever cannot be removed is cleared by a
// later call of clear_left_work_dirs. Answers what is left of it, relative to the folder.
TreeRemoval remove_work_dir(const std::filesystem::path& project_dir, const std::string& id);

// The build log's line naming what the removal of the working folder work_dir left.
std::string work_dir_left_note(const std::filesystem::path& work_dir, const TreeRemoval& removal);

// Clears the working folders of the project's builds that never ended and are not running, in this program
// or in another process. Each is moved aside at once (a rename inside ".work", under the
// build folder's lock) and removed on a thread of its own, with whatever earlier removals
// left, so no caller waits for a large folder. Links inside are removed, never followed.
// What cannot be removed stays for the next call; the build's log names it, once.
void clear_left_work_dirs(App& app, const std::filesystem::path& project_dir, const std::string& project);

}  // namespace pelk
