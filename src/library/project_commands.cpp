#include "library/project_commands.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>

#include "android/android_options.h"
#include "library/build_numbers.h"
#include "library/build_record.h"
#include "library/library_root.h"
#include "library/names.h"
#include "library/running_build.h"
#include "util/atomic_file.h"
#include "util/file_system.h"
#include "util/folder_entries.h"
#include "util/os_error.h"
#include "util/text.h"
#include "util/tree_removal.h"
#include "util/unique_fd.h"

namespace pelk {

namespace {

constexpr const char* kProjectBuilding =
    "A build of this project is running. Wait for it to finish or cancel it first.";

std::string already_exists(const std::string& name) { return "A project called '" + name + "' already exists"; }

}  // namespace

json::Value serialize_project_summary(const ProjectSummary& s) {
  json::Value v = json::Value::object();
  v.set("name", s.name)
      .set("buildCount", s.buildCount)
      .set("lastTs", s.lastTs ? json::Value(*s.lastTs) : json::Value())
      .set("startBuild", s.startBuild ? json::Value(*s.startBuild) : json::Value());
  return v;
}

Result<json::Value> project_summary_result(Result<ProjectSummary> outcome) {
  if (!outcome) return std::move(outcome).take_error();
  return serialize_project_summary(outcome.value());
}

Result<ProjectSummary> summarize_project(const std::filesystem::path& dir, const std::string& name) {
  // The project folder's own files are records only; one whose replacement a crash cut short
  // may never be written again.
  remove_all_stale_replacement_temps(dir);
  auto builds = list_build_numbers(dir);
  if (!builds) return std::move(builds).take_error();
  ProjectSummary s;
  s.name = name;
  s.buildCount = builds->size();
  if (!builds->empty()) s.lastTs = read_build_meta(dir, name, builds->front().name).createdTs;
  s.startBuild = read_project_config(dir).start_build;
  return s;
}

Result<json::Value> list_projects(App& app) {
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  if (auto made = create_dir_all(root.value()); !made)
    return fail("Cannot create library folder: " + made.error());
  // A library folder that cannot be opened for want of descriptors or memory, or read to its
  // end, is named, so that the list is never taken for one without projects.
  auto not_listed = [&](const char* what_failed, int error) {
    return fail("Could not list the projects: " + folder_not_listed(path_text(root.value()), what_failed, error));
  };
  std::vector<std::pair<std::string, std::string>> names;  // (lower-cased, name)
  {
    UniqueFd dir(::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
      int error = errno;
      return is_shortage(error) ? not_listed("opened", error) : fail(os_error_text(error));
    }
    int unread = for_each_entry(dir.get(), [&](const char* entry, unsigned char type) {
      if (entry[0] == '.' || !is_folder_entry(dir.get(), entry, type)) return true;
      std::string name = lossy_utf8(entry);
      names.emplace_back(to_lower(name), std::move(name));
      return true;
    });
    if (unread) return not_listed("read", unread);
  }
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json::Value list = json::Value::array();
  for (const auto& [lower, name] : names) {
    auto summary = summarize_project(root.value() / name, name);
    if (!summary) return std::move(summary).take_error();
    list.push(serialize_project_summary(summary.value()));
  }
  return list;
}

Result<ProjectSummary> create_project(App& app, const std::string& name,
                                      const std::optional<std::string>& start_build) {
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto cleaned = validate_name(name);
  if (!cleaned) return std::move(cleaned).take_error();
  std::optional<std::string> first;
  if (start_build) {
    std::string trimmed(trim_whitespace(*start_build));
    if (!trimmed.empty()) {
      if (!parse_build_number(trimmed))
        return fail("First build number must look like 0.0.0 (digits separated by dots)");
      first = trimmed;
    }
  }
  // Anything of that name in any letter case counts, as on Windows.
  auto existing = find_entry_any_case(root.value(), cleaned.value());
  if (!existing) return std::move(existing).take_error();
  if (!existing->empty()) return fail(already_exists(cleaned.value()));
  std::filesystem::path dir = root.value() / cleaned.value();
  if (auto made = create_dir_all(dir); !made) return std::move(made).take_error();
  ProjectConfig config;
  config.start_build = first;
  if (auto written = write_project_config(dir, config); !written) return std::move(written).take_error();
  return ProjectSummary{cleaned.value(), 0, std::nullopt, first};
}

Result<ProjectSummary> rename_project(App& app, const std::string& old_name, const std::string& new_name) {
  RunningBuild running(app.state);
  if (running.is_named(old_name)) return fail(kProjectBuilding);
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto project = resolve_project(root.value(), old_name);
  if (!project) return std::move(project).take_error();
  if (running.runs_in(project->dir)) return fail(kProjectBuilding);
  // The old name is the folder's own: "myapp" reaching the folder MyApp renames MyApp.
  const std::string old_clean = lossy_utf8(project->dir.filename().native());
  auto cleaned = validate_name(new_name);
  if (!cleaned) return std::move(cleaned).take_error();
  if (cleaned.value() == old_clean) return fail("That is already the project's name");
  // Anything of the new name in any letter case but the project's own folder is in the way.
  auto existing = find_entry_any_case(root.value(), cleaned.value());
  if (!existing) return std::move(existing).take_error();
  if (!existing->empty() && !same_file(*existing, project->dir)) return fail(already_exists(cleaned.value()));
  std::filesystem::path target = root.value() / cleaned.value();
  // Counted before the rename, so a project whose builds cannot be counted keeps its name
  // rather than be answered without them.
  auto summary = summarize_project(project->dir, cleaned.value());
  if (!summary) return summary;
  // Never replaces another folder, also where names differing in case are distinct.
  if (::renameat2(AT_FDCWD, project->dir.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
    return fail("Could not rename the project (" + last_os_error_text() +
                "). Close any Explorer window or program using its folder and try again.");
  return summary;
}

Status delete_project(App& app, const std::string& name) {
  RunningBuild running(app.state);
  if (running.is_named(name)) return fail(kProjectBuilding);
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto dir = project_dir(root.value(), name);
  if (!dir) return std::move(dir).take_error();
  if (running.runs_in(dir.value())) return fail(kProjectBuilding);
  // Records go last: a project, or a build of it, that keeps anything lists as it was.
  TreeRemoval removal = remove_tree_noting_left(dir.value(), {kMetaFile, kProjectFile, kAndroidOptionsFile});
  if (!removal.complete)
    return fail("Could not delete the project (" + what_was_left(removal, dir->filename().native()) + ")" +
                removal_advice(removal));
  return {};
}

}  // namespace pelk
