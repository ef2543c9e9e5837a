#pragma once
// Expo cloud builds: an .apk and/or an .aab started on Expo's build service through eas-cli,
// followed until they end, downloaded into the output folder, the .aab optionally sent to
// Google Play, and a notes file written beside the downloads.
#include <filesystem>
#include <string>
#include <vector>

#include "android/output_naming.h"
#include "android/tool_environment.h"
#include "engine/build_context.h"
#include "engine/build_logger.h"
#include "engine/step_outcome.h"

namespace pelk::android {

struct CloudBuildsAnswer {
  engine::StepOutcome outcome;     // Ok, Cancelled or Failed
  std::vector<std::string> saved;  // on Ok: the names saved into output, in order
};

// display: the app name or "the app"; version: the app version or the build id.
CloudBuildsAnswer run_expo_cloud_builds(const engine::BuildContext& ctx, engine::BuildLogger& logger,
                                        const std::filesystem::path& root, const ToolEnvironment& env,
                                        const std::filesystem::path& output, const OutputNaming& naming,
                                        const std::string& display, const std::string& version);

}  // namespace pelk::android
