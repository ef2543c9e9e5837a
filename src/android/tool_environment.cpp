#include "android/tool_environment.h"

namespace pelk::android {

EnvPairs ToolEnvironment::for_eas_cli() const {
  EnvPairs pairs = common;
  if (expo_token) pairs.emplace_back("EXPO_TOKEN", *expo_token);
  return pairs;
}

}  // namespace pelk::android
