#pragma once
// Running one build tool: its output streams into the log, its process id is published for
// cancelling, and the progress estimate moves while it runs.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/build_context.h"
#include "engine/build_logger.h"
#include "engine/progress_tracker.h"
#include "engine/step_outcome.h"
#include "platform/process.h"
#include "util/kept_lines.h"

namespace pelk::engine {

// A step that must end within a time: past it (or at the program's quit, as for every look
// with a limit) its tree is stopped and the step fails with the sentence.
struct StepLimit {
  std::chrono::milliseconds time;
  std::string past_limit;
};

// command: argv, working folder and extra environment; the streams are set here. captured,
// when given, receives the logged lines of the run from its start, up to its bounds.
StepOutcome run_step(const BuildContext& ctx, BuildLogger& logger, ProcessOptions command, std::string_view label,
                     std::string_view start_error, ProgressTracker& tracker,
                     const std::optional<std::string>& stdin_text = std::nullopt,
                     KeptLines* captured = nullptr, const std::optional<StepLimit>& limit = std::nullopt);

// A Node.js tool (npm, npx): through cmd /C on Windows, the words themselves here.
StepOutcome run_cmd_step(const BuildContext& ctx, BuildLogger& logger, const std::filesystem::path& folder,
                         const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env, ProgressTracker& tracker);

// A check (the Docker start, Python's version) does not start once the build is cancelled and
// ends with a cancel; a clean-up also runs after a cancel, and a later cancel ends it.
enum class SilentKind { Check, CleanUp };

struct SilentRun {
  std::optional<int> exit_code;  // nothing: it did not start, or was stopped at its limit
  bool past_limit = false;       // stopped at its limit, or at the program's quit
};

// Runs a command with every stream on the null device, within time_limit. Its process id is
// published in the build's cell, so that cancelling the build stops it with its tree.
SilentRun run_silent(const BuildContext& ctx, ProcessOptions command, std::chrono::milliseconds time_limit,
                     SilentKind kind);

// How a Node.js tool is started on this OS.
std::vector<std::string> node_tool_argv(const std::vector<std::string>& args);

}  // namespace pelk::engine
