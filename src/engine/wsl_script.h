#pragma once
// Running a bash script of the build inside WSL, and the text forms it needs.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/build_context.h"
#include "engine/build_logger.h"
#include "engine/progress_tracker.h"
#include "engine/step_outcome.h"
#include "pienv/wsl.h"
#include "util/kept_lines.h"

namespace pelk::engine {

// Stores the script as $HOME/.pelk-builder-pi.sh of the distribution's default user, then
// runs it; both through the step runner. Storing only hands the script over, so it ends
// within the probe's limit (else the build fails with linux_unanswered); the run takes as long
// as it takes, or until a cancel. captured gets the lines of the run only.
StepOutcome run_wsl_script(const BuildContext& ctx, BuildLogger& logger, const std::string& distro,
                           const std::string& script, ProgressTracker& tracker, KeptLines* captured = nullptr);

// C:\Users\Ann -> /mnt/c/Users/Ann; other paths only get their "\" turned into "/".
std::string wsl_path(const std::filesystem::path& windows_path);

// One bash word for a text (the WSL routines' quoting, shared with the flows).
using pelk::bash_quote;

extern const char* const kWslStartError;

// What a build's command in Linux that did not end within its limit fails with, as the
// step runner's failures read: "Linux (Ubuntu-24.04) did not answer".
std::string linux_unanswered(const std::string& distro);

}  // namespace pelk::engine
