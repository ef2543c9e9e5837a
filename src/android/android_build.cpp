#include "android/android_build.h"

#include "android/android_sdk.h"
#include "android/app_facts.h"
#include "android/cloud_builds.h"
#include "android/git_work_tree.h"
#include "android/java_version.h"
#include "android/local_build.h"
#include "android/output_naming.h"
#include "engine/desktop_app_flow.h"
#include "engine/meta_writes.h"
#include "engine/progress_tracker.h"
#include "engine/step_runner.h"
#include "util/file_system.h"
#include "util/text.h"

namespace pelk::android {

namespace fs = std::filesystem;
using engine::ProgressTracker;
using engine::StepOutcome;
using engine::TrackerKind;

namespace {

const char* const kCloudSwitch = "switch to the Expo cloud build in Settings";

// The app's name and version into the record: app.json first, the package's own files for
// what it lacks.
void record_app_facts(const fs::path& root, const AppFacts& facts, BuildMeta& meta) {
  meta.appName = facts.name;
  meta.appVersion = facts.version;
  if (!meta.appName || !meta.appVersion) {
    auto fallback = engine::app_name_version(root);
    if (!meta.appName) meta.appName = fallback.name;
    if (!meta.appVersion) meta.appVersion = fallback.version;
  }
}

StepOutcome check_local_tools(engine::BuildLogger& logger, ToolEnvironment& env) {
  logger.log_line("Method: build on this PC (JDK 17 and the Android SDK).");
  JavaInUse java = java_in_use();
  // When JAVA_HOME decides, the sentence says so: a JDK 17 on PATH would not help.
  std::string where = java.java_home ? " in JAVA_HOME (" + *java.java_home + ")" : "";
  std::string make_it_used = java.java_home ? "point JAVA_HOME at it" : "make it the one on your PATH";
  auto major = probe_java_major_version(java);
  if (!major)
    return StepOutcome::failed("Java was not found" + where + ". Install JDK 17 (for example Temurin 17)" +
                               (java.java_home ? " and " + make_it_used : std::string()) + ", or " + kCloudSwitch);
  if (*major != 17)
    return StepOutcome::failed("Java " + std::to_string(*major) + " was found" + where +
                               " but the Android build needs JDK 17. Install JDK 17 (for example Temurin 17) and " +
                               make_it_used + ", or " + kCloudSwitch);
  logger.log_line("Java 17 found.");
  auto sdk = find_android_sdk();
  if (!sdk)
    return StepOutcome::failed(
        std::string("The Android SDK was not found. Install Android Studio (it brings the SDK) and set ANDROID_HOME "
                    "to the SDK folder (for example C:\\Users\\you\\AppData\\Local\\Android\\Sdk), or ") +
        kCloudSwitch);
  std::string folder = path_text(*sdk);
  logger.log_line("Android SDK: " + folder);
  env.common.emplace_back("ANDROID_HOME", folder);
  env.common.emplace_back("ANDROID_SDK_ROOT", folder);
  return StepOutcome::ok();
}

void choose_cloud_token(const engine::BuildContext& ctx, engine::BuildLogger& logger, ToolEnvironment& env) {
  logger.log_line("Method: Expo cloud build (builds on Expo's servers; needs an Expo account).");
  std::string token(trim_whitespace(ctx.settings.expoToken));
  if (!token.empty()) {
    env.expo_token = token;
    logger.log_line("Using the Expo access token from Settings.");
  } else {
    logger.log_line(
        "No Expo access token in Settings: this uses the Expo login already on this PC (run `npx eas-cli login` "
        "once in a terminal).");
  }
}

StepOutcome install_packages(const engine::BuildContext& ctx, engine::BuildLogger& logger, const fs::path& root,
                             const ToolEnvironment& env) {
  logger.sink().stage("npm install");
  logger.log_line("");
  std::error_code ec;
  bool has_lock = fs::is_regular_file(root / "package-lock.json", ec);
  std::vector<std::string> command = has_lock ? std::vector<std::string>{"npm", "ci"}
                                              : std::vector<std::string>{"npm", "install"};
  logger.log_line(has_lock ? "===== npm ci =====" : "===== npm install =====");
  ProgressTracker tracker(8, 8, 25, 40, TrackerKind::Timed);
  return engine::run_cmd_step(ctx, logger, root, command, env.for_project_tools(), tracker);
}

}  // namespace

StepOutcome build_android_app(const engine::BuildContext& ctx, BuildMeta& meta, engine::BuildLogger& logger,
                              const fs::path& root) {
  engine::BuildSink& sink = logger.sink();
  AppFacts facts = read_app_facts(root);
  record_app_facts(root, facts, meta);
  logger.log_line("Android app (Expo / React Native): it builds to an .apk, not an exe.");
  if (meta.appName && meta.appVersion) {
    std::string line = "App: " + *meta.appName + " " + *meta.appVersion;
    if (facts.version_code) line += " (versionCode " + *facts.version_code + ")";
    // The name and version come from the project's files: they cannot break the log's lines.
    logger.log_line(one_line_text(line));
  }
  engine::write_meta_keeping_note(ctx, meta, &logger);

  bool local = ctx.settings.expoMode == "local";
  ToolEnvironment env;
  sink.stage("Checking tools");
  sink.progress(6.0f);
  if (local) {
    if (auto checked = check_local_tools(logger, env); !checked.is_ok()) return checked;
  } else {
    choose_cloud_token(ctx, logger, env);
    env.eas_project_root = physical_path(root);
    env.without_git = !git_takes_root_as_work_tree(root);
  }
  if (ctx.cancelled()) return StepOutcome::cancelled();

  if (auto installed = install_packages(ctx, logger, root, env); !installed.is_ok()) return installed;
  sink.progress(25.0f);

  fs::path output = ctx.build_dir / "output";
  if (auto made = create_dir_all(output); !made)
    return StepOutcome::failed("Cannot create output folder: " + made.error());
  OutputNaming naming = make_output_naming(meta.appName, meta.appVersion, meta.id, facts.version_code);

  if (local) return build_apk_locally(ctx, meta, logger, root, env, output, android_output_name(naming, "apk"));

  auto cloud = run_expo_cloud_builds(ctx, logger, root, env, output, naming, meta.appName.value_or("the app"),
                                     meta.appVersion.value_or(meta.id));
  if (!cloud.outcome.is_ok()) return cloud.outcome;
  meta.outputs = std::move(cloud.saved);
  sink.progress(99.0f);
  return StepOutcome::ok();
}

}  // namespace pelk::android
