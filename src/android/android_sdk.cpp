#include "android/android_sdk.h"

#include <cstdlib>

#include "platform/android_tools.h"
#include "util/file_system.h"

namespace pelk::android {

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> find_android_sdk(const EnvLookup& env) {
  struct Candidate {
    const char* variable;
    const char* below;  // nullptr: the variable names the SDK itself
  } candidates[] = {{"ANDROID_HOME", nullptr},
                    {"ANDROID_SDK_ROOT", nullptr},
                    {"LOCALAPPDATA", android_tools::kSdkBelowLocalFolder},
                    {"HOME", android_tools::kSdkBelowLocalFolder}};
  for (const auto& c : candidates) {
    auto value = env(c.variable);
    // An empty value would name the working folder, never an SDK the user set up.
    if (!value || value->empty()) continue;
    std::filesystem::path folder = c.below ? std::filesystem::path(*value) / c.below : std::filesystem::path(*value);
    if (is_existing_dir(folder)) return folder;
  }
  return std::nullopt;
}

}  // namespace pelk::android
