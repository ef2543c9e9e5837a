#include "library/copy_leftovers.h"

#include <fcntl.h>

#include <memory>
#include <string>
#include <vector>

#include "library/build_numbers.h"
#include "library/filing.h"
#include "util/copy_temporary.h"
#include "util/folder_entries.h"
#include "util/unique_fd.h"

namespace pelk {

namespace {

UniqueFd open_folder_at(int dir_fd, const std::string& name) {
  return UniqueFd(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A listing that breaks off sweeps nothing: the next listing or build start sweeps again.
void clear_project(int project_fd) {
  auto builds = entry_names(project_fd);
  if (!builds) return;
  for (const auto& build : *builds) {
    if (!parse_build_number(build)) continue;
    UniqueFd build_fd = open_folder_at(project_fd, build);
    if (!build_fd) continue;
    for (const char* kind : kKindFolders)
      if (UniqueFd folder = open_folder_at(build_fd.get(), kind)) remove_copy_leftovers(folder.get());
  }
}

}  // namespace

void clear_copy_leftovers(App& app, const std::filesystem::path& project_dir) {
  // Through the folder's descriptor: a project renamed meanwhile is still reached.
  auto project = std::make_shared<UniqueFd>(::open(project_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!*project) return;
  (void)app.tasks.spawn([project] { clear_project(project->get()); });
}

void clear_library_copy_leftovers(App& app, const std::filesystem::path& root) {
  auto library = std::make_shared<UniqueFd>(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!*library) return;
  (void)app.tasks.spawn([library] {
    // Projects are the folders whose names do not start with a dot (".git", a marker file).
    auto projects = entry_names(library->get());
    if (!projects) return;
    for (const auto& project : *projects) {
      if (project.front() == '.') continue;
      if (UniqueFd project_fd = open_folder_at(library->get(), project)) clear_project(project_fd.get());
    }
  });
}

}  // namespace pelk
