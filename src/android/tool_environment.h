#pragma once
// The environment the Android build's tools run with. The Expo access token goes only to
// eas-cli: npm and tsc run the dropped project's own scripts, which must not see it.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace pelk::android {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

struct ToolEnvironment {
  // CI, FORCE_COLOR, NO_COLOR, EXPO_NO_TELEMETRY, then ANDROID_HOME and ANDROID_SDK_ROOT for a
  // build on this PC.
  EnvPairs common{{"CI", "1"}, {"FORCE_COLOR", "0"}, {"NO_COLOR", "1"}, {"EXPO_NO_TELEMETRY", "1"}};
  // The trimmed token from the settings, when not empty.
  std::optional<std::string> expo_token;
  // The folder eas-cli runs in, as the physical path its own getcwd answers: eas-cli places
  // the project in its upload relative to this root, so a spelling through a link would lead
  // outside the archive.
  std::filesystem::path eas_project_root;
  // Git does not take the project as the top of a work tree: eas-cli is told to take the
  // folder as it is (EAS_NO_VCS=1). Otherwise it would ask git for the project's root and take
  // an enclosing work tree (a home folder kept in git) whole.
  bool without_git = false;

  // For npm, npx expo, tsc and Gradle.
  const EnvPairs& for_project_tools() const { return common; }
  // For eas-cli: the common pairs, EXPO_TOKEN, EAS_PROJECT_ROOT, and EAS_NO_VCS=1 without git.
  // What the user's environment holds never decides either: an inherited EAS_NO_VCS is taken
  // out where git takes the project, and an inherited EAS_PROJECT_ROOT is replaced.
  void apply_for_eas_cli(ProcessOptions& command) const;
};

// The physical path of folder (every link resolved), else its absolute spelling.
std::filesystem::path physical_path(const std::filesystem::path& folder);

}  // namespace pelk::android
