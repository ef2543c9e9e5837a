#pragma once
// Where the local Android build finds the Android SDK.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pelk::android {

// The value of an environment variable, or nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_env(const char* name);

// The first existing folder of ANDROID_HOME, ANDROID_SDK_ROOT, the SDK under LOCALAPPDATA and
// the SDK under HOME; unset or empty variables are passed over.
std::optional<std::filesystem::path> find_android_sdk(const EnvLookup& env = process_env);

}  // namespace pelk::android
