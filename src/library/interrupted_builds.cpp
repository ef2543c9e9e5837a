#include "library/interrupted_builds.h"

#include "library/running_build.h"
#include "util/folder_lock.h"

namespace pelk {

void settle_interrupted_build(AppState& state, const std::filesystem::path& project_dir, BuildMeta& meta) {
  if (meta.status != "building") return;
  if (RunningBuild(state).is_build(meta.project, project_dir, meta.id)) return;
  // Held by a running build from before its record says "building" until after its last
  // write; held here, it keeps a build that starts now waiting until the record is settled.
  // Where the file system has no locks, this process's own builds are all that can be known;
  // a lock that cannot be tried (the folder cannot be opened) leaves the record as it is.
  FolderLock quiet = FolderLock::take(project_dir / meta.id, false);
  if (!quiet.no_other_holder()) return;
  // Read again under the lock: a build that ended meanwhile has written its outcome.
  meta = read_build_meta(project_dir, meta.project, meta.id);
  if (meta.status != "building") return;
  meta.status = "interrupted";
  (void)write_meta(project_dir / meta.id, meta);
}

}  // namespace pelk
