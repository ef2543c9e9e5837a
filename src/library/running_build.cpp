#include "library/running_build.h"

#include "util/file_system.h"

namespace pelk {

bool RunningBuild::runs_in(const std::filesystem::path& project_dir) const {
  return active_ && !active_->project_dir.empty() && same_file(active_->project_dir, project_dir);
}

bool RunningBuild::is_build(std::string_view project, const std::filesystem::path& project_dir,
                            std::string_view id) const {
  // Ids are compared as written: folders 01.2 and 1.2 are different builds.
  return (is_named(project) || runs_in(project_dir)) && active_->id == id;
}

}  // namespace pelk
