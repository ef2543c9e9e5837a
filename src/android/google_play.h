#pragma once
// Sending a finished .aab build to Google Play through eas-cli: the versionCode guard, the
// track and release status written into eas.json, the submission as a logged step, and the
// submission tool's usual failures turned into advice.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "android/android_options.h"
#include "android/tool_environment.h"
#include "engine/build_context.h"
#include "engine/build_logger.h"
#include "engine/step_outcome.h"

namespace pelk::android {

// "Internal testing", "Closed testing" (alpha), "Open testing" (beta) or "Production".
std::string track_label(std::string_view track);

struct SubmissionAnswer {
  engine::StepOutcome outcome;  // Ok, Cancelled or Failed
  std::string answer;           // on Ok: "yes: {label}, {releaseStatus} (versionCode {code})"
};

// options: as read when the cloud run started. After a success the project's
// android-options.json, read again, gets the versionCode sent as its lastSubmittedCode.
SubmissionAnswer submit_to_google_play(const engine::BuildContext& ctx, engine::BuildLogger& logger,
                                       const std::filesystem::path& root, const ToolEnvironment& env,
                                       const std::string& aab_build_id, const AndroidOpts& options,
                                       const std::optional<std::string>& version_code, const std::string& display,
                                       const std::string& version);

// The sentence for a failed submission: the first rule of the table whose words the
// lower-cased output holds, else the step's own sentence.
std::string submission_failure(const std::vector<std::string>& output_lines, const std::string& code,
                               const std::string& step_sentence);

}  // namespace pelk::android
