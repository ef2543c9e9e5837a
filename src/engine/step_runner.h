#pragma once
// Running one build tool: its output streams into the log, its process id is published for
// cancelling, and the progress estimate moves while it runs.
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

// command: argv, working folder and extra environment; the streams are set here. captured,
// when given, receives the logged lines of the run from its start, up to its bounds.
StepOutcome run_step(const BuildContext& ctx, BuildLogger& logger, ProcessOptions command, std::string_view label,
                     std::string_view start_error, ProgressTracker& tracker,
                     const std::optional<std::string>& stdin_text = std::nullopt,
                     KeptLines* captured = nullptr);

// A Node.js tool (npm, npx): through cmd /C on Windows, the words themselves here.
StepOutcome run_cmd_step(const BuildContext& ctx, BuildLogger& logger, const std::filesystem::path& folder,
                         const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env, ProgressTracker& tracker);

// Runs a command to its end with every stream on the null device; how it went is ignored.
void run_silent(const ProcessOptions& command);

// How a Node.js tool is started on this OS.
std::vector<std::string> node_tool_argv(const std::vector<std::string>& args);

}  // namespace pelk::engine
