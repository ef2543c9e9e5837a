#include "android/tool_environment.h"

namespace pelk::android {

EnvPairs ToolEnvironment::for_eas_cli() const {
  EnvPairs pairs = common;
  if (expo_token) pairs.emplace_back("EXPO_TOKEN", *expo_token);
  if (root_without_git) {
    pairs.emplace_back("EAS_NO_VCS", "1");
    pairs.emplace_back("EAS_PROJECT_ROOT", root_without_git->string());
  }
  return pairs;
}

}  // namespace pelk::android
