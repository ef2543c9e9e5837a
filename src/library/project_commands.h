#pragma once
// The page's project commands: list, create, rename and delete project folders.
#include <filesystem>
#include <optional>
#include <string>

#include "core/app.h"
#include "util/json.h"
#include "util/result.h"

namespace pelk {

struct ProjectSummary {
  std::string name;
  std::uint64_t buildCount = 0;
  std::optional<std::uint64_t> lastTs;
  std::optional<std::string> startBuild;
};

json::Value serialize_project_summary(const ProjectSummary& summary);
Result<json::Value> project_summary_result(Result<ProjectSummary> outcome);
// Fails where the project's builds cannot be counted (list_build_numbers), rather than
// showing a project without them.
Result<ProjectSummary> summarize_project(const std::filesystem::path& dir, const std::string& name);

Result<json::Value> list_projects(App& app);
Result<ProjectSummary> create_project(App& app, const std::string& name,
                                      const std::optional<std::string>& start_build);
Result<ProjectSummary> rename_project(App& app, const std::string& old_name, const std::string& new_name);
Status delete_project(App& app, const std::string& name);

}  // namespace pelk
