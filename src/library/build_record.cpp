/*
 * Reads and writes a build's meta.json and a project's project.json. The strict readers answer a
 * Result of an optional: an error, no file, or the record. The lenient readers turn both an error
 * and no file into a default. Writers serialize to pretty JSON and replace the file whole.
 * save_last_compiles reads before it writes, so a project.json it cannot read is not overwritten.
 */
#include "library/build_record.h"

#include <sys/stat.h>

#include <chrono>

#include "util/atomic_file.h"
#include "util/file_io.h"
#include "util/json_record.h"
#include "util/text.h"

namespace pelk {

namespace {

// An absent value is written as JSON null, not left out.
json::Value optional_text(const std::optional<std::string>& v) {
  return v ? json::Value(*v) : json::Value();
}

// A time before the epoch is clamped to 0 rather than wrapped to a huge unsigned value.
std::uint64_t seconds_since_epoch(std::int64_t seconds) { return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds); }

}  // namespace

Result<std::optional<BuildMeta>> read_stored_meta(const std::filesystem::path& build_dir) {
  // Three outcomes: an error, no record (an empty optional), or the parsed value.
  auto value = read_json_record(build_dir / kMetaFile);
  if (!value) return std::move(value).take_error();
  if (!*value) return std::optional<BuildMeta>();
  BuildMeta meta;
  json::RecordReader reader("struct BuildMeta");
  // The keys are those serialize_build_meta writes, so a written record reads back field by field.
  reader.field("id", meta.id)
      .field("project", meta.project)
      .field("createdTs", meta.createdTs)
      .field("status", meta.status)
      .field("zipName", meta.zipName)
      .field("appName", meta.appName)
      .field("appVersion", meta.appVersion)
      .field("durationSecs", meta.durationSecs)
      .field("note", meta.note)
      .field("outputs", meta.outputs)
      .field("error", meta.error);
  // One bad field fails the whole read; no partly filled record is answered.
  if (auto read = reader.read(**value); !read) return std::move(read).take_error();
  return std::optional<BuildMeta>(std::move(meta));
}

BuildMeta fallback_build_meta(const std::filesystem::path& build_dir) {
  BuildMeta meta;
  meta.status = "manual";
  struct stat st;
  // The date is the folder's modification time; when stat fails, createdTs stays 0.
  if (::stat(build_dir.c_str(), &st) == 0) meta.createdTs = seconds_since_epoch(st.st_mtim.tv_sec);
  return meta;
}

BuildMeta read_build_meta(const std::filesystem::path& project_dir, const std::string& project,
                          const std::string& id) {
  std::filesystem::path folder = project_dir / id;
  auto stored = read_stored_meta(folder);
  // A read error and a missing file both take the fallback; id and project are always overwritten
  // by the arguments.
  BuildMeta meta = stored && *stored ? std::move(**stored) : fallback_build_meta(folder);
  meta.id = id;
  meta.project = project;
  return meta;
}

json::Value serialize_build_meta(const BuildMeta& meta) {
  json::Value outputs = json::Value::array();
  // outputs is always an array, even when it is empty.
  for (const auto& o : meta.outputs) outputs.push(o);
  json::Value v = json::Value::object();
  v.set("id", meta.id)
      .set("project", meta.project)
      .set("createdTs", meta.createdTs)
      .set("status", meta.status)
      .set("zipName", optional_text(meta.zipName))
      .set("appName", optional_text(meta.appName))
      .set("appVersion", optional_text(meta.appVersion))
      .set("durationSecs", meta.durationSecs ? json::Value(*meta.durationSecs) : json::Value())
      .set("note", meta.note)
      .set("outputs", std::move(outputs))
      .set("error", optional_text(meta.error));
  return v;
}

json::Value& serialize_meta_field(json::Value& answer, const BuildMeta& meta) {
  return answer.set("meta", serialize_build_meta(meta));
}

Status write_meta(const std::filesystem::path& build_dir, const BuildMeta& meta) {
  // Replaced whole through a temporary file, so a crash never leaves a torn record.
  return replace_file_atomically(build_dir / kMetaFile, json::write_pretty(serialize_build_meta(meta)));
}

Result<std::optional<ProjectConfig>> read_stored_project_config(const std::filesystem::path& project_dir) {
  auto value = read_json_record(project_dir / kProjectFile);
  if (!value) return std::move(value).take_error();
  if (!*value) return std::optional<ProjectConfig>();
  ProjectConfig config;
  json::RecordReader reader("struct ProjectConfig");
  reader.field("start_build", config.start_build)
      .field("last_compiles", [&config](const json::Value& v) -> Status {
        if (v.is_null()) {
          config.last_compiles.reset();
          return {};
        }
        auto n = json::read_u64(v);
        if (!n) return std::move(n).take_error();
        if (n.value() > 0xFFFFFFFFull)
          return fail("invalid value: integer `" + std::to_string(n.value()) + "`, expected u32");
        config.last_compiles = static_cast<std::uint32_t>(n.value());
        return {};
      });
  if (auto read = reader.read(**value); !read) return std::move(read).take_error();
  return std::optional<ProjectConfig>(std::move(config));
}

ProjectConfig read_project_config(const std::filesystem::path& project_dir) {
  auto stored = read_stored_project_config(project_dir);
  // An error and a missing file both give the default, with both keys absent.
  return stored && *stored ? std::move(**stored) : ProjectConfig{};
}

std::string serialize_project_config(const ProjectConfig& config) {
  json::Value v = json::Value::object();
  v.set("start_build", optional_text(config.start_build))
      .set("last_compiles", config.last_compiles ? json::Value(*config.last_compiles) : json::Value());
  return json::write_pretty(v);
}

Status write_project_config(const std::filesystem::path& project_dir, const ProjectConfig& config) {
  return replace_file_atomically(project_dir / kProjectFile, serialize_project_config(config));
}

void save_last_compiles(const std::filesystem::path& project_dir, std::uint32_t count) {
  // The count only steers a progress estimate: never worth the user's start_build, or
  // whatever else a project.json that cannot be read holds.
  auto stored = read_stored_project_config(project_dir);
  // A read error leaves the file alone; when there is no file, a fresh config holding only the
  // count is written.
  if (!stored) return;
  ProjectConfig config = stored->value_or(ProjectConfig{});
  config.last_compiles = count;
  (void)write_project_config(project_dir, config);
}

std::uint64_t unix_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Whole seconds since the epoch, clamped at 0 by seconds_since_epoch.
  return seconds_since_epoch(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace pelk
