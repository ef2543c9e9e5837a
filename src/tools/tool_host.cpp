/*
 * Builds ToolHost values whose capture and stream runners start real processes, and turns a
 * program with its arguments into a command line, wrapped by cmd /C when through_cmd is set.
 * probe_cmd_output uses a host's command and capture to ask a program one question, and keeps the
 * trimmed answer only for an accepted exit code.
 */
#include "tools/tool_host.h"

#include <algorithm>

#include "platform/captured_text.h"
#include "platform/windows/cmd_line.h"
#include "util/text.h"

namespace pelk {

namespace {

ToolHost with_plain_runners(bool through_cmd, std::vector<std::string> python_programs) {
  ToolHost host;
  host.through_cmd = through_cmd;
  host.python_programs = std::move(python_programs);
  host.capture = [](const ProcessOptions& command, std::optional<std::chrono::milliseconds> time_limit) {
    ProcessOptions options = command;
    // With the null device as standard input, a tool that reads input gets end of file rather than
    // waiting.
    options.stdin_mode = StdinMode::Null;
    return run_and_capture(std::move(options), {}, kMaxCapturedBytes, time_limit);
  };
  host.stream = [](const ProcessOptions& command, const LineCallback& on_line) {
    return run_streaming(command, std::nullopt, on_line);
  };
  return host;
}

}  // namespace

ProcessOptions ToolHost::command(const std::string& program, const std::vector<std::string>& args) const {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.argv = through_cmd ? windows::cmd_command(argv) : std::move(argv);
  return options;
}

ToolHost windows_tools() { return with_plain_runners(true, {"py"}); }

ToolHost this_system_tools() {
#ifdef _WIN32
  return windows_tools();
#else
  return with_plain_runners(false, {"python3", "python"});
#endif
}

CmdAnswer probe_cmd_output(const ToolHost& host, const std::string& program, const std::string& arg,
                           std::optional<std::chrono::milliseconds> time_limit,
                           std::initializer_list<int> answering_codes) {
  auto ran = host.capture(host.command(program, {arg}), time_limit);
  if (!ran) return {};
  if (ran->timed_out) return {std::nullopt, true};
  // Any exit code outside the answering set means no answer. With the default {0}, rustup's 100
  // would be dropped, which is why tools_check passes both 0 and 100.
  if (std::find(answering_codes.begin(), answering_codes.end(), ran->exit_code) == answering_codes.end()) return {};
  std::string text = take_captured_text(*ran);
  // Trimmed in place: the answer may be as large as its bound.
  std::string_view kept = trim_whitespace(text);
  // kept points into text, and start is its offset within it. For example, "  v1.2\n" gives start
  // 2 and size 4: resizing to 6 and then erasing 2 characters leaves "v1.2" without making a
  // second copy.
  std::size_t start = static_cast<std::size_t>(kept.data() - text.data());
  text.resize(start + kept.size());
  text.erase(0, start);
  return {std::move(text)};
}

}  // namespace pelk
