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

// The names of the entries of dir_fd that keep: listed first, so that nothing else reads the
// descriptor while they are looked into.
template <typename Keep>
std::vector<std::string> names_in(int dir_fd, Keep keep) {
  std::vector<std::string> names;
  for_each_entry(dir_fd, [&](const char* name, unsigned char) {
    if (keep(name)) names.emplace_back(name);
    return true;
  });
  return names;
}

void clear_project(int project_fd) {
  for (const auto& build : names_in(project_fd, [](const char* name) { return parse_build_number(name).has_value(); })) {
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
    for (const auto& project : names_in(library->get(), [](const char* name) { return name[0] != '.'; }))
      if (UniqueFd project_fd = open_folder_at(library->get(), project)) clear_project(project_fd.get());
  });
}

}  // namespace pelk
