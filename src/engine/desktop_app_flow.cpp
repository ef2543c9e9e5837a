#include "engine/desktop_app_flow.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "engine/meta_writes.h"
#include "engine/progress_tracker.h"
#include "engine/project_kinds.h"
#include "engine/read_json_file.h"
#include "engine/step_runner.h"
#include "library/filing.h"
#include "util/file_system.h"
#include "util/folder_entries.h"
#include "util/text.h"

namespace pelk::engine {

namespace fs = std::filesystem;

namespace {

const std::string kNotCollected = "Could not collect the installers: ";

// Fewer compile lines than this say too little about the next build.
constexpr std::uint32_t kMinCompilesToRemember = 21;

bool is_installer_extension(const std::string& name) {
  auto ext = win_extension(name);
  if (!ext) return false;
  std::string lower = to_lower(*ext);
  for (const char* known : {"exe", "msi", "dmg", "deb", "rpm", "appimage"})
    if (lower == known) return true;
  return false;
}

bool is_exe(const std::string& name) {
  auto ext = win_extension(name);
  return ext && to_lower(*ext) == "exe";
}

// A listing's entries that are files (links followed); entries that cannot be looked at are
// passed over. A folder that could not be read to its end is an error naming it.
Result<std::vector<fs::path>> list_files(const fs::path& dir) {
  std::vector<fs::path> files;
  Status listed = list_folder(dir, [&](int dir_fd, const char* name, unsigned char) {
    struct stat st;
    if (::fstatat(dir_fd, name, &st, 0) == 0 && S_ISREG(st.st_mode)) files.push_back(dir / name);
    return true;
  });
  if (!listed) return std::move(listed).take_error();
  return files;
}

// The installers this build wrote into the bundle's folders, in listing order. A kept target
// folder still holds the installers of earlier builds. A link counts as a file by its target,
// but by its own time, as the listing gives it.
Result<std::vector<fs::path>> new_installers(const fs::path& bundle, WallTime reference) {
  auto folders = list_subfolders(bundle);
  if (!folders) return folders;
  std::vector<fs::path> installers;
  for (const auto& folder : *folders) {
    auto files = list_files(folder);
    if (!files) return files;
    for (auto& file : *files)
      if (is_installer_extension(path_text(file.filename())) && listed_written_since(file, reference))
        installers.push_back(std::move(file));
  }
  return installers;
}

}  // namespace

StepOutcome output_folder_error(const Status& created) {
  if (created) return StepOutcome::ok();
  return StepOutcome::failed("Cannot create output folder: " + created.error());
}

StepOutcome cache_folder_error(const Status& created) {
  if (created) return StepOutcome::ok();
  return StepOutcome::failed("Cannot create cache folder: " + created.error());
}

AppNameVersion app_name_version(const fs::path& root) {
  AppNameVersion result;
  fs::path tauri_dir = root / "src-tauri";
  if (auto conf = read_project_json(tauri_dir / "tauri.conf.json")) {
    result.name = string_member(*conf, "productName");
    result.version = string_member(*conf, "version");
    if (result.version && to_lower(*result.version).ends_with(".json")) {
      auto file = read_project_json(tauri_dir / *result.version);
      result.version = file ? string_member(*file, "version") : std::nullopt;
    }
  }
  if (auto package = read_project_json(root / "package.json")) {
    if (!result.version) result.version = string_member(*package, "version");
    if (!result.name) result.name = string_member(*package, "name");
  }
  return result;
}

Result<std::vector<std::string>> collect_tauri_outputs(const fs::path& target, const fs::path& output,
                                                       WallTime reference, BuildLogger& logger) {
  fs::path release = target / "release";
  fs::path bundle = release / "bundle";
  if (auto made = create_dir_all(output); !made) return fail("Cannot create output folder: " + made.error());
  std::vector<std::string> names;
  // The names of the files copied, lower-cased as Windows compares names: an exe that has an
  // installer's name is that installer, not copied again.
  std::set<std::string> copied_names;
  auto copy_out = [&](const fs::path& file, const std::string& name, const char* what) -> Status {
    // Installers of one name from two bundle folders, or a name the drop filed here, are
    // all kept: a later one takes a free name.
    auto saved = copy_file_to_free_name(file, output, name);
    if (!saved) return fail("Could not copy " + name + ": " + saved.error());
    logger.log_line(one_line_text(std::string(what) + *saved));
    names.push_back(std::move(saved).value());
    copied_names.insert(to_lower(name));
    return {};
  };

  // Everything is listed before anything is copied, so a folder that cannot be read to its
  // end stops the build before a part of its output is saved.
  auto installers = new_installers(bundle, reference);
  if (!installers) return fail(kNotCollected + installers.error());
  auto release_files = list_files(release);
  if (!release_files) return fail(kNotCollected + release_files.error());
  for (const auto& file : *installers)
    if (auto done = copy_out(file, path_text(file.filename()), "Saved installer: "); !done)
      return std::move(done).take_error();
  for (const auto& file : *release_files) {
    std::string name = path_text(file.filename());
    if (!is_exe(name) || name.rfind("build_script", 0) == 0) continue;
    if (copied_names.count(to_lower(name))) continue;
    if (auto done = copy_out(file, name, "Saved app exe: "); !done) return std::move(done).take_error();
  }

  if (names.empty()) return fail("The build finished but no installer or exe was found under " + path_text(bundle));
  std::sort(names.begin(), names.end());
  return names;
}

StepOutcome build_desktop_app(const BuildContext& ctx, BuildMeta& meta, BuildLogger& logger, const fs::path& root,
                              WallTime reference) {
  BuildSink& sink = logger.sink();
  auto [name, version] = app_name_version(root);
  meta.appName = name;
  meta.appVersion = version;
  // The name and version come from the project's files: they cannot break the log's lines.
  if (name && version) logger.log_line(one_line_text("App: " + *name + " " + *version));
  write_meta_keeping_note(ctx, meta, &logger);

  fs::path target;
  if (ctx.settings.reuseCache) {
    target = ctx.project_dir / ".cache" / "target";
    if (auto made = cache_folder_error(create_dir_all(target)); !made.is_ok()) return made;
    logger.log_line("Reusing Rust build cache: " + path_text(target));
  } else {
    target = root / "src-tauri" / "target";
  }
  std::vector<std::pair<std::string, std::string>> env = {
      {"CI", "true"}, {"FORCE_COLOR", "0"}, {"NO_COLOR", "1"}, {"CARGO_TARGET_DIR", target.string()}};

  sink.stage("npm install");
  logger.log_line("");
  logger.log_line("===== npm install =====");
  ProgressTracker install_tracker(5, 5, 7, 60, TrackerKind::NpmInstall);
  if (auto step = run_cmd_step(ctx, logger, root, {"npm", "install"}, env, install_tracker); !step.is_ok())
    return step;

  sink.progress(25.0f);
  sink.stage("tauri build");
  logger.log_line("");
  logger.log_line("===== npm run tauri build =====");
  auto last_compiles = read_project_config(ctx.project_dir).last_compiles;
  ProgressTracker build_tracker(25, 25, 27, 60, TrackerKind::TauriBuild, last_compiles);
  if (auto step = run_cmd_step(ctx, logger, root, {"npm", "run", "tauri", "build"}, env, build_tracker);
      !step.is_ok())
    return step;

  sink.progress(96.0f);
  sink.stage("Collecting files");
  logger.log_line("");
  logger.log_line("===== Collecting build output =====");
  auto names = collect_tauri_outputs(target, ctx.build_dir / "output", reference, logger);
  if (!names) return StepOutcome::failed(names.error());
  meta.outputs = std::move(names).value();
  sink.progress(99.0f);
  if (build_tracker.compiles >= kMinCompilesToRemember) save_last_compiles(ctx.project_dir, build_tracker.compiles);
  return StepOutcome::ok();
}

}  // namespace pelk::engine
