#pragma once
// The environment the Android build's tools run with. The Expo access token goes only to
// eas-cli: npm and tsc run the dropped project's own scripts, which must not see it.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelk::android {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

struct ToolEnvironment {
  // CI, FORCE_COLOR, NO_COLOR, EXPO_NO_TELEMETRY, then ANDROID_HOME and ANDROID_SDK_ROOT for a
  // build on this PC.
  EnvPairs common{{"CI", "1"}, {"FORCE_COLOR", "0"}, {"NO_COLOR", "1"}, {"EXPO_NO_TELEMETRY", "1"}};
  // The trimmed token from the settings, when not empty.
  std::optional<std::string> expo_token;
  // Set when the project is not the top of a git work tree: eas-cli is told to take this
  // folder (absolute) as it is. Without the folder named, eas-cli would still ask git for the
  // project's root and take an enclosing work tree (a home folder kept in git) whole.
  std::optional<std::filesystem::path> root_without_git;

  // For npm, npx expo, tsc and Gradle.
  const EnvPairs& for_project_tools() const { return common; }
  // For eas-cli: the common pairs, EXPO_TOKEN, and EAS_NO_VCS=1 with EAS_PROJECT_ROOT
  // without git.
  EnvPairs for_eas_cli() const;
};

}  // namespace pelk::android
