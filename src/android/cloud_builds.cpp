#include "android/cloud_builds.h"

#include "android/android_options.h"
#include "android/cloud_downloads.h"
#include "android/cloud_notes.h"
#include "android/eas_answers.h"
#include "android/eas_cli.h"
#include "android/expo_waiting.h"
#include "android/google_play.h"
#include "android/token_masking.h"
#include "android/utc_time_text.h"
#include "engine/progress_tracker.h"
#include "engine/step_runner.h"
#include "platform/android_tools.h"
#include "util/atomic_file.h"
#include "util/file_system.h"

namespace pelk::android {

namespace fs = std::filesystem;
using engine::StepOutcome;

namespace {

struct PlannedBuild {
  bool AndroidOpts::*option;
  const char* kind;
  const char* profile;
  const char* extension;
};

// Always in this order: the APK first.
constexpr PlannedBuild kBuildPlan[] = {{&AndroidOpts::buildApk, "APK", "preview", "apk"},
                                       {&AndroidOpts::buildAab, "AAB", "production", "aab"}};

StepOutcome type_check(const engine::BuildContext& ctx, engine::BuildLogger& logger, const fs::path& root,
                       const ToolEnvironment& env) {
  std::error_code ec;
  bool has_tsc = fs::exists(fs::symlink_status(root / android_tools::kTscBelowRoot, ec));
  if (!is_existing_file(root / "tsconfig.json") || !has_tsc) return StepOutcome::ok();
  logger.sink().stage("Type check");
  logger.log_line("");
  logger.log_line("===== npx tsc --noEmit =====");
  engine::ProgressTracker tracker(25, 25, 28, 20, engine::TrackerKind::Timed);
  return engine::run_cmd_step(ctx, logger, root, {"npx", "tsc", "--noEmit"}, env.for_project_tools(), tracker);
}

StepOutcome start_builds(const engine::BuildContext& ctx, engine::BuildLogger& logger, const AndroidOpts& options,
                         const EasRunner& eas, std::vector<CloudBuild>& builds) {
  logger.sink().stage("Starting the Expo builds");
  for (const auto& plan : kBuildPlan) {
    if (!(options.*plan.option)) continue;
    if (ctx.cancelled()) return StepOutcome::cancelled();
    std::string kind = plan.kind, profile = plan.profile;
    logger.log_line("");
    logger.log_line("===== npx eas-cli build --platform android --profile " + profile + " (" + kind + ") =====");
    auto answer = eas({"build", "--platform", "android", "--profile", profile, "--non-interactive", "--no-wait",
                       "--json"});
    if (!answer) return StepOutcome::failed(answer.error());
    // Cancelling ended the client; a build it may have started goes on on Expo's servers.
    if (ctx.cancelled()) return StepOutcome::cancelled();
    if (answer->cut) logger.log_line(kCutAnswerNote);
    auto id = started_build_id(answer->text);
    if (answer->exit_code != 0 || !id) {
      // A cancel that came while the answer was read is a cancel, not a refusal.
      if (ctx.cancelled()) return StepOutcome::cancelled();
      for (const auto& line : refusal_lines(answer->text)) logger.log_line(line);
      return StepOutcome::failed(refusal_sentence(kind, profile, answer->text));
    }
    logger.log_line(kind + " build started on Expo: " + *id);
    builds.push_back(CloudBuild{kind, profile, plan.extension, *id});
  }
  return StepOutcome::ok();
}

std::string joined(const std::vector<std::string>& sentences) {
  std::string text;
  for (const auto& s : sentences) text += (text.empty() ? "" : ". ") + s;
  return text;
}

// What follows the type check: the builds started, followed, downloaded and sent, and the
// notes. Every line goes through the masking logger.
CloudBuildsAnswer start_and_follow(const engine::BuildContext& ctx, engine::BuildLogger& masked,
                                   const TokenMaskingSink& masking, const fs::path& root, const ToolEnvironment& env,
                                   const fs::path& output, const OutputNaming& naming, const std::string& display,
                                   const std::string& version, const AndroidOpts& options) {
  engine::BuildSink& sink = masked.sink();
  EasRunner eas = [&](const std::vector<std::string>& args) {
    return run_eas_cli(ctx, root, env, args);
  };
  std::vector<CloudBuild> builds;
  if (auto started = start_builds(ctx, masked, options, eas, builds); !started.is_ok()) return {started, {}};

  sink.progress(30.0f);
  sink.stage("Building on Expo");
  masked.log_line("");
  masked.log_line("===== Waiting for Expo (10 to 25 minutes each, longer if queued) =====");
  TimedEasRunner ask = [&](const std::vector<std::string>& args, double seconds_left) {
    auto limit = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds_left));
    return run_eas_cli(ctx, root, env, args, limit);
  };
  if (auto waited = wait_for_expo_builds(builds, masked, ctx.cancel, real_waiting_hooks(ask)); !waited.is_ok())
    return {waited, {}};

  sink.progress(90.0f);
  sink.stage("Downloading");
  DownloadResults downloads = download_cloud_builds(builds, naming, output, ctx.services, ctx.cancel, masked);
  if (downloads.cancelled) return {StepOutcome::cancelled(), {}};
  for (const auto& name : downloads.saved) {
    if (!name.ends_with(".apk")) continue;
    masked.log_line(
        "The .apk installs straight on a phone (allow installs from your file manager or browser). The .aab is only "
        "for Google Play.");
    break;
  }

  std::string play_answer = "no";
  if (options.submit) {
    if (const CloudBuild* aab = find_finished_aab(builds); !aab) {
      masked.log_line(
          "Google Play: nothing sent, because there is no finished AAB (switch the AAB build on, and see the failure "
          "above if it failed).");
    } else {
      // Sent even when its download failed: the submission names the build by its id.
      auto sent = submit_to_google_play(ctx, masked, root, env, aab->id, options, naming.version_code, display,
                                        version);
      if (sent.outcome.is_cancelled()) return {sent.outcome, {}};
      if (sent.outcome.is_failed()) {
        masked.log_line("Google Play: NOT sent. " + sent.outcome.message);
        downloads.failures.push_back("Google Play: " + sent.outcome.message);
        play_answer = "no (failed)";
      } else {
        play_answer = sent.answer;
      }
    }
  }

  std::string notes = cloud_notes_text(display, version, naming.version_code, builds, utc_now_text(), play_answer,
                                       options);
  (void)replace_file_atomically(output / notes_file_name(naming), masking.mask(notes));

  if (downloads.saved.empty()) return {StepOutcome::failed(joined(downloads.failures)), {}};
  if (!downloads.failures.empty())
    return {StepOutcome::failed(joined(downloads.failures) + ". What did build is in the output folder"), {}};
  return {StepOutcome::ok(), std::move(downloads.saved)};
}

}  // namespace

CloudBuildsAnswer run_expo_cloud_builds(const engine::BuildContext& ctx, engine::BuildLogger& logger,
                                        const fs::path& root, const ToolEnvironment& env, const fs::path& output,
                                        const OutputNaming& naming, const std::string& display,
                                        const std::string& version) {
  AndroidOpts options = read_android_options(ctx.project_dir);
  if (!options.buildApk && !options.buildAab)
    return {StepOutcome::failed(
                "Both APK and AAB are switched off in this project's Android options: nothing to build"),
            {}};
  if (auto checked = type_check(ctx, logger, root, env); !checked.is_ok()) return {checked, {}};

  // From here on lines may come from eas-cli or Expo: the token never shows in the log.
  TokenMaskingSink masking(logger, env.expo_token.value_or(""));
  engine::BuildLogger masked(masking);
  CloudBuildsAnswer answer =
      start_and_follow(ctx, masked, masking, root, env, output, naming, display, version, options);
  logger.flush();
  // A sentence can quote what Expo said (a status, a page link): it becomes the build's error,
  // which is logged and sent to the page like any line.
  if (answer.outcome.is_failed()) answer.outcome = StepOutcome::failed(masking.mask(answer.outcome.message));
  return answer;
}

}  // namespace pelk::android
