#include "android/google_play.h"

#include "android/eas_json.h"
#include "engine/progress_tracker.h"
#include "engine/step_runner.h"
#include "platform/android_tools.h"
#include "util/decimal.h"
#include "util/text.h"

namespace pelk::android {

using engine::StepOutcome;

namespace {

bool holds_any(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

std::string track_label(std::string_view track) {
  if (track == "alpha") return "Closed testing";
  if (track == "beta") return "Open testing";
  if (track == "production") return "Production";
  return "Internal testing";
}

std::string submission_failure(const std::vector<std::string>& output_lines, const std::string& code,
                               const std::string& step_sentence) {
  std::string joined;
  for (const auto& line : output_lines) joined += line + "\n";
  std::string text = to_lower(joined);
  if (holds_any(text, {"already been used"}) || (holds_any(text, {"version code"}) && holds_any(text, {"used"})))
    return "Google Play already has versionCode " + code + ". Raise android.versionCode in app.json and build again";
  if (holds_any(text, {"package not found", "apk specified a package", "no application was found"}))
    return "Google Play does not know this app yet. Upload the first .aab by hand in Play Console > Testing > "
           "Internal testing > Create release, then use the builder for every later one";
  if (holds_any(text, {"403", "permission", "service account", "credentials"}))
    return "Google refused it: the service account needs permission in Play Console, and its key must be uploaded "
           "to Expo once (`npx eas-cli credentials --platform android`). See the first-time guide";
  if (holds_any(text, {"draft"}))
    return "The app is still a draft in Play Console. Finish the store listing there, or keep the release status on "
           "Draft";
  return step_sentence;
}

SubmissionAnswer submit_to_google_play(const engine::BuildContext& ctx, engine::BuildLogger& logger,
                                       const std::filesystem::path& root, const ToolEnvironment& env,
                                       const std::string& aab_build_id, const AndroidOpts& options,
                                       const std::optional<std::string>& version_code, const std::string& display,
                                       const std::string& version) {
  logger.sink().stage("Sending to Google Play");
  logger.log_line("");
  auto code = version_code ? parse_unsigned_decimal(*version_code) : std::nullopt;
  if (!code)
    return {StepOutcome::failed("android.versionCode is not set in app.json, so the build number cannot be checked. "
                                "Add it and build again"),
            {}};
  std::string code_text = std::to_string(*code);
  if (*code <= options.lastSubmittedCode)
    return {StepOutcome::failed("versionCode " + code_text + " is not higher than " +
                                std::to_string(options.lastSubmittedCode) +
                                " (the last one this builder sent to Google Play). Raise android.versionCode in "
                                "app.json and build again"),
            {}};

  std::string label = track_label(options.track);
  std::string shown_status = options.releaseStatus == "draft" ? "Draft" : options.releaseStatus;
  logger.log_line(one_line_text("Sending " + display + " " + version + " (" + code_text + ") to Google Play: " +
                                label + ", " + shown_status));
  if (auto written = write_play_settings(root, options.track, options.releaseStatus); !written)
    return {StepOutcome::failed(written.error()), {}};

  logger.log_line("===== npx eas-cli submit --platform android --profile production --id " + aab_build_id + " =====");
  ProcessOptions command;
  command.argv = android_tools::eas_cli_command(
      {"submit", "--platform", "android", "--profile", "production", "--id", aab_build_id, "--non-interactive"});
  command.cwd = root;
  env.apply_for_eas_cli(command);
  engine::ProgressTracker tracker(90, 90, 98, 120, engine::TrackerKind::Timed);
  KeptLines output;
  StepOutcome step = engine::run_step(ctx, logger, std::move(command), "eas submit",
                                      "Could not start `npx`. Is Node.js installed and on your PATH?", tracker,
                                      std::nullopt, &output);
  if (step.is_cancelled()) return {step, {}};
  if (step.is_failed()) return {StepOutcome::failed(submission_failure(output.lines(), code_text, step.message)), {}};

  if (auto recorded = record_submitted_code(ctx.project_dir, *code); !recorded)
    logger.log_line(one_line_text("versionCode " + code_text + " was not recorded as the last one sent: " +
                                  recorded.error()));
  logger.log_line("Uploaded to Google Play (" + label + ", " + options.releaseStatus +
                  "). Testers get it after Google's processing (minutes to a few hours).");
  return {StepOutcome::ok(), "yes: " + label + ", " + options.releaseStatus + " (versionCode " + code_text + ")"};
}

}  // namespace pelk::android
