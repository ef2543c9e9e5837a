#pragma once
// The bash texts the pi-gen flow runs inside the WSL distribution.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelk::engine {

// git, go and unzip present ("MISSING:name" otherwise), Docker's state ("DOCKER:ok", "down"
// or "none") and Go's version line.
extern const char* const tool_check_script;

// As root: starts Docker and gives it three seconds.
extern const char* const docker_start_script;

// As the default user, after a cancelled image build: the container and the saved base go.
extern const char* const cancel_cleanup_script;

// As root: apt-get update, then the packages after "--", each quoted as one bash word;
// empty names are left out.
std::string apt_install_command(const std::vector<std::string>& packages);

// As root: removes the build's copies of the project from every home. Only for an id that
// is a build number (it is pasted next to globs), else nothing.
std::optional<std::string> work_removal_command(std::string_view build_id);

struct PigenScriptArgs {
  std::string src;       // the project's Linux path
  std::string out;       // the build's output folder, as a Linux path
  std::string id;        // the build id
  bool use_cache = false;
  std::string country;   // two letters A-Z
  std::string arch;      // "armhf" or "arm64"
};

// The build script: copies the project into the Linux home, reuses or rebuilds the saved
// Raspberry Pi OS base, runs the project's build.sh and copies the new images into out.
std::string pigen_build_script(const PigenScriptArgs& args);

}  // namespace pelk::engine
