#pragma once
// How the developer tools are started. On Windows every tool goes through `cmd /C` (npm and
// its kind are .cmd scripts) and Python is the launcher "py"; this build starts the programs
// themselves and asks python3, then python. The runners can be replaced so that tests can play
// exit codes that no Linux child can give.
#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/process_runner.h"
#include "util/result.h"

namespace pelk {

struct ToolHost {
  bool through_cmd = false;
  std::vector<std::string> python_programs;
  // Runs a command to its end with both outputs captured (standard input: the null device);
  // with a time limit, one still running then is stopped with its tree and marked timed_out.
  std::function<Result<CapturedOutput>(const ProcessOptions&, std::optional<std::chrono::milliseconds> time_limit)>
      capture;
  // Runs a command with its non-blank output lines streamed to the callback.
  std::function<Result<int>(const ProcessOptions&, const LineCallback&)> stream;

  // program with its arguments, through cmd /C when the host says so.
  ProcessOptions command(const std::string& program, const std::vector<std::string>& args) const;
};

// What this build does.
ToolHost this_system_tools();
// The Windows behaviour, runnable here with a stand-in cmd on PATH.
ToolHost windows_tools();

// What `program arg` answered: its trimmed standard output followed by standard error, or
// nothing when it cannot start, ends with an exit code other than the answering ones (0 alone,
// unless the program answers with others too) or runs past the time limit (timed_out).
struct CmdAnswer {
  std::optional<std::string> text;
  bool timed_out = false;
};
CmdAnswer probe_cmd_output(const ToolHost& host, const std::string& program, const std::string& arg,
                           std::optional<std::chrono::milliseconds> time_limit,
                           std::initializer_list<int> answering_codes = {0});

}  // namespace pelk
