#include "android/local_build.h"

#include "android/output_naming.h"
#include "engine/progress_tracker.h"
#include "engine/step_runner.h"
#include "platform/android_tools.h"
#include "util/file_system.h"
#include "util/os_error.h"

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
  fs::path copy = output / apk_name;
  std::error_code ec;
  fs::copy_file(apk, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return StepOutcome::failed("Cannot copy the apk: " + os_error_text(ec));
  // The copy stays; the record keeps the outputs it had.
  if (ctx.cancelled()) return StepOutcome::cancelled();

  std::uint64_t size = file_size_or_zero(copy);
  if (size == 0) {
    fs::remove(copy, ec);
    return StepOutcome::failed("The apk file is empty");
  }
  logger.log_line("");
  logger.log_line("Saved: " + apk_name + " (" + megabytes_text(size) +
                  " MB). Install it on an Android phone (allow installs from your file manager or browser).");
  meta.outputs = {apk_name};
  sink.progress(99.0f);
  return StepOutcome::ok();
}

}  // namespace pelk::android
