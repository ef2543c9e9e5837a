#pragma once
// The one-click set-up of the Linux side for Raspberry Pi images: WSL and Ubuntu when the
// distribution is missing, the build user, the Linux tools and Docker, then a fresh check.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pienv/pi_env.h"
#include "util/json.h"

namespace pelk {

struct PiInstallResult {
  bool ok = false;
  bool restartNeeded = false;
  std::string message;
  PiEnvStatus env;
};

// Receives each progress sentence and installer output line, in order.
using SetupLogFn = std::function<void(const std::string& line)>;

// Runs the whole set-up; cannot be cancelled. A second call waits until the first has ended:
// both would share the distribution's package manager and script files. Its looks into WSL
// (the list, the user, the build user's script, stopping the distribution, the final check)
// keep the services' limits, and so does storing every script; only its installers and its apt
// run take as long as they take. A list, a user question, a store or a build-user run that does
// not answer installs nothing more, and one that had to wait for another of the program's looks
// says so; a final check that does not answer, or had to wait, is said to be one.
PiInstallResult pi_install_task(const std::string& distro, const SetupLogFn& log,
                                const ServiceAddresses& services = ServiceAddresses());

// {ok, restartNeeded, message, env} in this order.
json::Value serialize_pi_install_result(const PiInstallResult& result);

// The Ubuntu launcher that registers a freshly installed distribution, by its lower-cased name.
std::optional<std::string> ubuntu_launcher(std::string_view distro);

// The tools script for the Linux user, the name quoted as one bash word. It stops at the first
// apt-get that fails, so it prints its marker "APT-DONE" only once the packages are in.
std::string apt_tools_script(std::string_view user);

extern const char* const build_user_script;

}  // namespace pelk
