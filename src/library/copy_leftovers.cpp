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

void clear_copy_leftovers(App& app, const std::filesystem::path& project_dir) {
  // Through the folder's descriptor: a project renamed meanwhile is still reached.
  auto project = std::make_shared<UniqueFd>(::open(project_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!*project) return;
  (void)app.tasks.spawn([project] {
    std::vector<std::string> builds;
    for_each_entry(project->get(), [&](const char* name, unsigned char) {
      if (parse_build_number(name)) builds.emplace_back(name);
      return true;
    });
    for (const auto& build : builds) {
      for (const char* kind : kKindFolders) {
        UniqueFd folder(::openat(project->get(), (build + "/" + kind).c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder) remove_copy_leftovers(folder.get());
      }
    }
  });
}

}  // namespace pelk
