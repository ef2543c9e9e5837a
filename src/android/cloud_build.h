#pragma once
// One build started on Expo's build service, as the cloud run follows it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelk::android {

// Shown to the user where a build is better looked at on Expo's own site.
inline constexpr const char* kExpoSite = "https://expo.dev";

struct CloudBuild {
  std::string kind;       // "APK" or "AAB"
  std::string profile;    // "preview" or "production"
  std::string extension;  // "apk" or "aab"
  std::string id;         // given by Expo when the build started
  std::string status = "NEW";  // the last status Expo reported, upper-cased
  std::optional<std::string> download_link;
  std::optional<std::string> page_link;
};

// FINISHED, ERRORED and CANCELED end a build; anything else is still pending.
bool is_end_status(std::string_view status);

// The first .aab build that ended FINISHED, or nullptr.
const CloudBuild* find_finished_aab(const std::vector<CloudBuild>& builds);

}  // namespace pelk::android
