#pragma once
// The notes file a cloud run writes beside its downloads: what was built, from which Expo
// builds, when, and whether it went to Google Play. Every line ends with CR LF.
#include <optional>
#include <string>
#include <vector>

#include "android/android_options.h"
#include "android/cloud_build.h"

namespace pelk::android {

// play_answer: "no", "no (failed)" or the submission's "yes: ..." text.
std::string cloud_notes_text(const std::string& display, const std::string& version,
                             const std::optional<std::string>& version_code, const std::vector<CloudBuild>& builds,
                             const std::string& built_time, const std::string& play_answer,
                             const AndroidOpts& options);

}  // namespace pelk::android
