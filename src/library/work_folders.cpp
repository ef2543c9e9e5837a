#include "library/work_folders.h"

#include "library/build_numbers.h"
#include "library/build_record.h"
#include "library/running_build.h"
#include "util/folder_lock.h"

namespace pelk {

namespace fs = std::filesystem;

namespace {

bool exists_as_anything(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

fs::path work_dir_of(const fs::path& project_dir, const std::string& id) { return project_dir / ".work" / id; }

void remove_left_work_dir(AppState& state, const fs::path& project_dir, const std::string& project,
                          const std::string& id) {
  fs::path work = work_dir_of(project_dir, id);
  if (!exists_as_anything(work)) return;
  // A build holds its build folder's lock while it runs, so a build of another process on
  // the same library is left alone too. Held while removing: a build starting meanwhile
  // waits for it.
  FolderLock quiet = FolderLock::take(project_dir / id, false);
  if (!quiet.held()) return;
  // Looked at now, not when the caller began: a build may have started since.
  if (RunningBuild(state).is_build(project, project_dir, id)) return;
  std::error_code ec;
  fs::remove_all(work, ec);
}

void remove_interrupted_work_dirs(AppState& state, const fs::path& project_dir, const std::string& project) {
  for (const auto& build : list_build_numbers(project_dir)) {
    // Most builds ended and left nothing: their records need no reading.
    if (!exists_as_anything(work_dir_of(project_dir, build.name))) continue;
    if (read_build_meta(project_dir, project, build.name).status != "building") continue;
    remove_left_work_dir(state, project_dir, project, build.name);
  }
}

}  // namespace pelk
