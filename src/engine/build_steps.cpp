#include "engine/build_steps.h"

#include <chrono>

#include "android/android_build.h"
#include "engine/desktop_app_flow.h"
#include "engine/file_times.h"
#include "engine/image_maker_flow.h"
#include "engine/pigen_flow.h"
#include "engine/project_kinds.h"
#include "engine/read_json_file.h"
#include "engine/script_flow.h"
#include "engine/work_dir_removal.h"
#include "util/file_system.h"
#include "util/text.h"
#include "util/zip/extract_zip.h"

namespace pelk::engine {

namespace fs = std::filesystem;

namespace {

constexpr int kSearchDepth = 2;

// Files written by this build's tools are newer than this; older ones came with the drop.
WallTime reference_time() { return std::chrono::system_clock::now() - std::chrono::seconds(10); }

StepOutcome prepare_work_dir(const BuildContext& ctx, BuildLogger& logger) {
  // A folder of the same name (a deleted build's of this number) goes first; nothing is
  // unpacked among what it would leave.
  clear_work_dir(ctx, logger);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(ctx.work_dir, ec)))
    return StepOutcome::failed("Cannot create working folder: " + path_text(ctx.work_dir) + " could not be cleared");
  auto made = create_dir_all(ctx.work_dir);
  if (!made) return StepOutcome::failed("Cannot create working folder: " + made.error());
  return StepOutcome::ok();
}

// A folder of the project that could not be read to its end: its kind is not known.
StepOutcome kind_not_told(const std::string& error) {
  return StepOutcome::failed("Could not tell what kind of project this is: " + error);
}

}  // namespace

StepOutcome run_build_steps(const BuildContext& ctx, BuildMeta& meta, BuildLogger& logger) {
  WallTime reference = reference_time();
  if (!meta.zipName) return StepOutcome::failed("No source zip recorded");
  BuildSink& sink = logger.sink();
  sink.stage("Extracting");
  sink.progress(1.0f);
  logger.log_line("Build " + meta.id + " of " + meta.project);
  logger.log_line(one_line_text("Extracting " + *meta.zipName));

  if (auto prepared = prepare_work_dir(ctx, logger); !prepared.is_ok()) return prepared;
  fs::path zip = ctx.build_dir / "source" / *meta.zipName;
  if (auto extracted = zip::extract_zip(zip, ctx.work_dir); !extracted)
    return StepOutcome::failed(extracted.error());
  if (ctx.cancelled()) return StepOutcome::cancelled();
  sink.progress(5.0f);

  auto pigen_root = find_pigen_root(ctx.work_dir, kSearchDepth);
  if (!pigen_root) return kind_not_told(pigen_root.error());
  if (*pigen_root) return build_pigen_image(ctx, meta, logger, **pigen_root, reference);
  auto node_root = find_node_root(ctx.work_dir);
  if (!node_root) return kind_not_told(node_root.error());
  if (!*node_root) {
    auto maker_root = find_image_maker_root(ctx.work_dir, kSearchDepth);
    if (!maker_root) return kind_not_told(maker_root.error());
    if (*maker_root) return run_image_maker(ctx, meta, logger, **maker_root);
    auto script_root = find_script_root(ctx.work_dir, kSearchDepth);
    if (!script_root) return kind_not_told(script_root.error());
    if (*script_root) return check_and_file_scripts(ctx, meta, logger, **script_root, zip, *meta.zipName);
  }
  auto root = require_node_root(*node_root);
  if (!root) return StepOutcome::failed(root.error());
  // Folder names come from the zip's entries: they cannot break the log's lines.
  logger.log_line(one_line_text("Project root: " + path_text(*root)));
  if (auto too_large = oversized_project_file(*root, {"package.json", "app.json", "eas.json", "src-tauri/tauri.conf.json"}))
    return StepOutcome::failed(*too_large);
  if (is_expo_project(*root)) return android::build_android_app(ctx, meta, logger, *root);
  if (!is_existing_dir(*root / "src-tauri"))
    return StepOutcome::failed("This project has no src-tauri folder, so it is not a Tauri project");
  return build_desktop_app(ctx, meta, logger, *root, reference);
}

}  // namespace pelk::engine
