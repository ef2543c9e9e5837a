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

// How long a script's look into WSL may take once the distribution's script file is the
// caller's. Storing only hands the script over, so it always has a limit. Without a run limit
// the run takes as long as it takes (installers, apt, clearing the cache) and the caller waits
// its turn for the script file as long as that takes too. Both are named at every call.
struct WslScriptLimits {
  WslScriptLimits(std::chrono::milliseconds store, std::optional<std::chrono::milliseconds> run)
      : store(store), run(run) {}
  std::chrono::milliseconds store;
  std::optional<std::chrono::milliseconds> run;
};

// The answer of a run with a limit whose script file another run held for all of that limit, or
// holds without a limit: the program's own look, not Linux, kept it waiting.
inline constexpr const char* kWslScriptBusy = "Another look into Linux is still running";

// Stores the script in $HOME/.pelk-builder-env.sh of the user it runs as, then runs it with
// bash. One script per distribution and user at a time (names compared ignoring ASCII case):
// another caller with the same script file waits until this run has ended; a caller with a run
// limit waits at most for that limit, and only for a run with a limit too (else the answer is
// kWslScriptBusy, at once when a run without a limit holds the file). The limits count from when
// the file is the caller's: the store within its own and the run's, store and run together
// within the run's; past them the answer is kPastTimeLimit. Otherwise answers the script's exit
// code (whatever it is), "could not reach Linux (exit code {n})" when storing failed
// (is_script_refused), or the system's text when wsl.exe cannot run.
Result<int> run_wsl_bash(const std::string& distro, bool as_root, const std::string& script,
                         const LineCallback& on_line, const WslScriptLimits& limits);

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
