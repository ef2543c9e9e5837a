#include "android/eas_cli.h"

#include <string>

#include "engine/output_lines.h"
#include "platform/android_tools.h"
#include "platform/captured_text.h"
#include "platform/process.h"
#include "platform/process_tree.h"

namespace pelk::android {

Result<EasAnswer> run_eas_cli(const engine::BuildContext& ctx, const std::filesystem::path& root,
                              const ToolEnvironment& env, const std::vector<std::string>& args,
                              std::optional<std::chrono::milliseconds> time_limit) {
  ProcessOptions command;
  command.argv = android_tools::eas_cli_command(args);
  command.cwd = root;
  env.apply_for_eas_cli(command);
  command.stdin_mode = StdinMode::Null;
  // A group of its own and a mark its descendants inherit, so that cancelling ends npx and
  // everything it started.
  command.own_process_group = true;
  command.mark_descendants = true;
  auto ran = run_and_capture(command, [&ctx](pid_t pid) {
    ctx.pid.exchange(static_cast<std::uint32_t>(pid));
    // A cancel that came before the id was published found nothing to stop.
    if (ctx.cancelled()) stop_step_process_tree(static_cast<std::uint32_t>(pid));
  }, kKeptBytesPerOutput, time_limit);
  ctx.pid.exchange(0);
  if (!ran) return fail("Could not start npx (" + ran.error() + "). Is Node.js installed and on your PATH?");
  // Cleaned in place: an answer costs about twice what was read, however it is made.
  std::string text = take_captured_text(*ran, "\n", kKeptBytesPerOutput);
  std::erase(text, '\0');
  engine::strip_ansi_in_place(text);
  return EasAnswer{ran->exit_code, std::move(text), ran->cut, ran->timed_out};
}

}  // namespace pelk::android
