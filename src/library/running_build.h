#pragma once
// Whether a project or build named by a command is the running build's. Names resolve
// ignoring letter case, so "myapp" and "MyApp " reach the folder MyApp: besides the text as
// received, the guards compare the folder a name resolved to with the running build's.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/app_state.h"

namespace pelk {

class RunningBuild {
 public:
  // A copy of the slot, taken under its lock; nothing when no build runs.
  explicit RunningBuild(AppState& state) : active_(state.active_copy()) {}

  // The project's name exactly as received is the running build's.
  bool is_named(std::string_view project) const { return active_ && active_->project == project; }
  // The resolved project folder is the running build's.
  bool runs_in(const std::filesystem::path& project_dir) const;
  // The build id of the project so named or resolved is the running build.
  bool is_build(std::string_view project, const std::filesystem::path& project_dir, std::string_view id) const;

 private:
  std::optional<ActiveBuild> active_;
};

}  // namespace pelk
