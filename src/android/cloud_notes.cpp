#include "android/cloud_notes.h"

#include "android/google_play.h"
#include "android/output_naming.h"

namespace pelk::android {

std::string cloud_notes_text(const std::string& display, const std::string& version,
                             const std::optional<std::string>& version_code, const std::vector<CloudBuild>& builds,
                             const std::string& built_time, const std::string& play_answer,
                             const AndroidOpts& options) {
  std::vector<std::string> lines = {display + " " + version, "versionCode: " + version_code_text(version_code)};
  for (const auto& b : builds)
    lines.push_back("Expo " + b.kind + " build (" + b.profile + "): " + b.id + "  [" + b.status + "]");
  lines.push_back("Built: " + built_time);
  std::string play = "Submitted to Google Play: " + play_answer;
  if (play_answer.rfind("yes", 0) != 0)
    play += " (track set to " + track_label(options.track) + ", status " + options.releaseStatus + ")";
  lines.push_back(play);
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace pelk::android
