#pragma once
// Commands into WSL: the form of every command that runs a Linux program in a distribution,
// storing and running bash scripts there, and the list of installed distributions.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "platform/process_runner.h"
#include "platform/process.h"

namespace pelk {

// wsl.exe -d {distro} [-u root] --exec {linux_args...}; starts nothing.
ProcessOptions wsl_command(const std::string& distro, bool as_root, const std::array<std::string, 3>& linux_args);

// Stores the script in $HOME/.pelk-builder-env.sh of the user it runs as, then runs it with
// bash. One script per distribution and user at a time (names compared ignoring ASCII case):
// another caller with the same script file waits until this run has ended. Answers the
// script's exit code (whatever it is), "could not reach Linux (exit code {n})" when storing
// failed (is_script_refused), or the system's text when wsl.exe cannot run. With a time limit, the wait for the
// script file, the store and the run end together within it, else the answer is kPastTimeLimit.
Result<int> run_wsl_bash(const std::string& distro, bool as_root, const std::string& script,
                         const LineCallback& on_line,
                         std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// The trimmed lines of `wsl.exe -l -q`, or the system's text when wsl.exe cannot run, or
// kPastTimeLimit when it has not answered within the limit.
Result<std::vector<std::string>> list_wsl_distros(std::chrono::milliseconds time_limit);

// Whether a WSL command failed because wsl.exe is not there at all. Any other failure leaves
// a WSL that is there but did not answer.
bool is_wsl_absent(const std::string& error);

// Whether run_wsl_bash failed because the distribution did not take the script: it is not
// installed, or it could not start.
bool is_script_refused(const std::string& error);

// Same length and equal ignoring ASCII letter case.
bool is_listed_distro(const std::vector<std::string>& distros, std::string_view name);

// 1 to 40 bytes of ASCII letters, digits, ".", "-" and "_".
bool is_valid_distro_name(std::string_view name);

// One bash word with exactly this text: '...' with each ' written as '\''.
std::string bash_quote(std::string_view text);

// The settings' wslDistro, trimmed; "Ubuntu-24.04" when blank.
std::string configured_wsl_distro(AppState& state);
std::string effective_wsl_distro(std::string_view configured);

}  // namespace pelk
