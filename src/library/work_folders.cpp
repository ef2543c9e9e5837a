#include "library/work_folders.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "library/build_numbers.h"
#include "library/build_record.h"
#include "library/running_build.h"
#include "util/file_system.h"
#include "util/folder_entries.h"
#include "util/folder_lock.h"
#include "util/free_name_rename.h"
#include "util/text.h"
#include "util/tree_removal.h"
#include "util/unique_fd.h"

namespace pelk {

namespace fs = std::filesystem;

namespace {

// Working folders moved aside are named ".left-{id}-{n}" in ".work": a build's own working
// folder is named by its number, which never starts with a dot.
constexpr std::string_view kSetAsideMark = ".left-";

bool is_set_aside(std::string_view name) { return name.substr(0, kSetAsideMark.size()) == kSetAsideMark; }

// Renames the working folder id to a free set-aside name, which it answers; a name is never
// replaced.
std::optional<std::string> set_aside(int work_fd, const std::string& id) {
  unsigned n = 1;
  return rename_to_free_name(work_fd, id.c_str(), work_fd, std::string(kSetAsideMark) + id + "-", n);
}

// A build that never ended: its record still says it builds (no listing has settled it yet)
// or says it was interrupted. Builds that ended removed their own working folder, or kept it
// because keepWork asked them to.
bool never_ended(const fs::path& project_dir, const std::string& project, const std::string& id) {
  std::string status = read_build_meta(project_dir, project, id).status;
  return status == "building" || status == "interrupted";
}

// A working folder set aside by this call: its name in ".work", and its build's.
struct SetAside {
  std::string name;
  std::string id;
};

// Appends line to the log of build id, through the open ".work" of its project.
void append_to_build_log(int work_fd, const std::string& id, const std::string& line) {
  UniqueFd log(::openat(work_fd, ("../" + id + "/build.log").c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (log) (void)write_all(log.get(), (line + "\n").data(), line.size() + 1);
}

// Removes every folder set aside in ".work". One remover at a time per folder, in any
// process: the others pass it over. Nobody works in what was set aside, so a lock that
// cannot be tried (a link or file set aside has none) keeps nothing from going. What a folder
// set aside now leaves is named in its build's log; earlier ones were named when they were
// set aside.
void remove_set_aside(int work_fd, const fs::path& project_dir, const std::vector<SetAside>& now) {
  // A listing that breaks off leaves the rest to the next listing or build start.
  auto names = entry_names(work_fd);
  if (!names) return;
  for (const auto& name : *names) {
    if (!is_set_aside(name)) continue;
    FolderLock removing = FolderLock::take_at(work_fd, name.c_str());
    if (removing.held_elsewhere()) continue;
    TreeRemoval removal = remove_tree_noting_left(work_fd, name.c_str());
    if (removal.complete) continue;
    auto set_now = std::find_if(now.begin(), now.end(), [&](const SetAside& s) { return s.name == name; });
    if (set_now != now.end())
      append_to_build_log(work_fd, set_now->id, work_dir_left_note(work_dir_of(project_dir, set_now->id), removal));
  }
}

}  // namespace

TreeRemoval remove_work_dir(const fs::path& project_dir, const std::string& id) {
  UniqueFd work(::open((project_dir / ".work").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!work) return errno == ENOENT ? TreeRemoval{} : TreeRemoval{false, "", errno};
  // Moved aside first, so that what cannot be removed now is known for a leftover and tried
  // again by later listings and build starts.
  auto aside = set_aside(work.get(), id);
  if (!aside) return remove_tree_noting_left(work.get(), id.c_str());
  FolderLock removing = FolderLock::take_at(work.get(), aside->c_str());
  return remove_tree_noting_left(work.get(), aside->c_str());
}

fs::path work_dir_of(const fs::path& project_dir, const std::string& id) { return project_dir / ".work" / id; }

std::string work_dir_left_note(const fs::path& work_dir, const TreeRemoval& removal) {
  return "Note: could not fully remove the working folder " + path_text(work_dir) + " (" +
         what_was_left(removal, work_dir.filename().native()) + ")";
}

void clear_left_work_dirs(App& app, const fs::path& project_dir, const std::string& project) {
  auto work = std::make_shared<UniqueFd>(
      ::open((project_dir / ".work").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!*work) return;
  // A listing that breaks off sets nothing aside: the next listing tries again.
  auto names = entry_names(work->get());
  if (!names) return;
  bool to_remove = false;
  std::vector<SetAside> now;
  for (const auto& name : *names) {
    if (is_set_aside(name)) {
      to_remove = true;
      continue;
    }
    if (!parse_build_number(name)) continue;
    // A build holds its build folder's lock while it runs, so a build of another process on
    // the same library is left alone too. A build starting meanwhile waits for the rename.
    // One whose lock cannot be tried stays as well.
    FolderLock quiet = FolderLock::take(project_dir / name, false);
    if (!quiet.no_other_holder()) continue;
    // Looked at now, not when the caller began: a build may have started since.
    if (RunningBuild(app.state).is_build(project, project_dir, name)) continue;
    if (!never_ended(project_dir, project, name)) continue;
    if (auto aside = set_aside(work->get(), name)) {
      now.push_back(SetAside{*aside, name});
      to_remove = true;
    }
  }
  // Through the folder's descriptor: a project renamed meanwhile is still reached.
  if (to_remove)
    (void)app.tasks.spawn([work, project_dir, now] { remove_set_aside(work->get(), project_dir, now); });
}

}  // namespace pelk
