#pragma once
// The two records of the library: a build's meta.json and a project's project.json.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace pelk {

// In a build folder, and in its project's folder.
constexpr const char* kMetaFile = "meta.json";
constexpr const char* kProjectFile = "project.json";

struct BuildMeta {
  std::string id;
  std::string project;
  std::uint64_t createdTs = 0;
  std::string status;
  std::optional<std::string> zipName;
  std::optional<std::string> appName;
  std::optional<std::string> appVersion;
  std::optional<std::uint64_t> durationSecs;
  std::string note;
  std::vector<std::string> outputs;
  std::optional<std::string> error;
};

struct ProjectConfig {
  std::optional<std::string> start_build;
  std::optional<std::uint32_t> last_compiles;
};

// Never fails: an unreadable meta.json gives a "manual" record dated by the folder's time.
// id and project always come from the arguments.
BuildMeta read_build_meta(const std::filesystem::path& project_dir, const std::string& project,
                          const std::string& id);
// The meta.json in build_dir as it stands, for a writer that must not replace what it cannot
// read: nothing when there is none, or why it cannot be read. id and project as the file says.
Result<std::optional<BuildMeta>> read_stored_meta(const std::filesystem::path& build_dir);
// What a build folder without a readable meta.json reads as: "manual", dated by the folder.
BuildMeta fallback_build_meta(const std::filesystem::path& build_dir);
// Replaces meta.json in build_dir; the folder is not created. Errors: the system's text.
Status write_meta(const std::filesystem::path& build_dir, const BuildMeta& meta);
json::Value serialize_build_meta(const BuildMeta& meta);
// Adds the member "meta" to an answer object being built; answers the object.
json::Value& serialize_meta_field(json::Value& answer, const BuildMeta& meta);

// Never fails: a missing or unreadable project.json gives both keys absent.
ProjectConfig read_project_config(const std::filesystem::path& project_dir);
// The project.json as it stands: nothing when there is none, or why it cannot be read.
Result<std::optional<ProjectConfig>> read_stored_project_config(const std::filesystem::path& project_dir);
std::string serialize_project_config(const ProjectConfig& config);
Status write_project_config(const std::filesystem::path& project_dir, const ProjectConfig& config);
// Keeps the count in project.json; a project.json that cannot be read is left as it is.
void save_last_compiles(const std::filesystem::path& project_dir, std::uint32_t count);

std::uint64_t unix_now();

}  // namespace pelk
