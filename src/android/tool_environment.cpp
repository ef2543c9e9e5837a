#include "android/tool_environment.h"

namespace pelk::android {

void ToolEnvironment::apply_for_eas_cli(ProcessOptions& command) const {
  EnvPairs pairs = common;
  if (expo_token) pairs.emplace_back("EXPO_TOKEN", *expo_token);
  if (!eas_project_root.empty()) pairs.emplace_back("EAS_PROJECT_ROOT", eas_project_root.string());
  if (without_git)
    pairs.emplace_back("EAS_NO_VCS", "1");
  else
    command.env_removed.push_back("EAS_NO_VCS");
  command.env = std::move(pairs);
}

std::filesystem::path physical_path(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path physical = std::filesystem::canonical(folder, ec);
  if (!ec) return physical;
  std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  return ec ? folder : absolute;
}

}  // namespace pelk::android
