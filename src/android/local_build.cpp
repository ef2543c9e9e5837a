#include "android/local_build.h"

#include "android/output_naming.h"
#include "engine/progress_tracker.h"
#include "engine/step_runner.h"
#include "library/filing.h"
#include "platform/android_tools.h"
#include "util/file_system.h"

namespace pelk::android {

namespace fs = std::filesystem;
using engine::ProgressTracker;
using engine::StepOutcome;
using engine::TrackerKind;

std::uint64_t file_size_or_zero(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

StepOutcome build_apk_locally(const engine::BuildContext& ctx, BuildMeta& meta, engine::BuildLogger& logger,
                              const fs::path& root, const ToolEnvironment& env, const fs::path& output,
                              const std::string& apk_name) {
  engine::BuildSink& sink = logger.sink();
  sink.stage("expo prebuild");
  logger.log_line("");
  logger.log_line("===== npx expo prebuild --platform android --clean =====");
  ProgressTracker prebuild_tracker(25, 25, 40, 60, TrackerKind::Timed);
  if (auto step = engine::run_cmd_step(ctx, logger, root, {"npx", "expo", "prebuild", "--platform", "android", "--clean"},
                                       env.for_project_tools(), prebuild_tracker);
      !step.is_ok())
    return step;
  sink.progress(40.0f);

  sink.stage("gradle assembleRelease");
  logger.log_line("");
  logger.log_line("===== gradlew assembleRelease (the first build downloads Gradle and takes a while) =====");
  fs::path android_dir = root / "android";
  if (!is_existing_dir(android_dir)) return StepOutcome::failed("expo prebuild did not make an android folder");
  ProgressTracker gradle_tracker(40, 40, 96, 420, TrackerKind::Timed);
  if (auto step = engine::run_cmd_step(ctx, logger, android_dir, android_tools::gradle_wrapper_words(),
                                       env.for_project_tools(), gradle_tracker);
      !step.is_ok())
    return step;
  sink.progress(96.0f);

  fs::path apk = android_dir / "app/build/outputs/apk/release/app-release.apk";
  if (!is_existing_file(apk))
    return StepOutcome::failed(
        "Gradle finished but app-release.apk was not found (android/app/build/outputs/apk/release)");
  // A file the drop filed under the apk's name, in any letter case, stays: the copy takes a
  // free name.
  auto saved = copy_file_to_free_name(apk, output, apk_name);
  if (!saved) return StepOutcome::failed("Cannot copy the apk: " + saved.error());
  // The copy stays; the record keeps the outputs it had.
  if (ctx.cancelled()) return StepOutcome::cancelled();

  fs::path copy = output / *saved;
  std::uint64_t size = file_size_or_zero(copy);
  if (size == 0) {
    std::error_code ec;
    fs::remove(copy, ec);
    return StepOutcome::failed("The apk file is empty");
  }
  logger.log_line("");
  logger.log_line("Saved: " + *saved + " (" + megabytes_text(size) +
                  " MB). Install it on an Android phone (allow installs from your file manager or browser).");
  meta.outputs = {std::move(saved).value()};
  sink.progress(99.0f);
  return StepOutcome::ok();
}

}  // namespace pelk::android
