#include "engine/wsl_script.h"

#include "engine/step_runner.h"
#include "pienv/wsl.h"
#include "util/text.h"

namespace pelk::engine {

const char* const kWslStartError =
    "Could not start WSL. Windows needs WSL and Ubuntu for Pi images: open PowerShell as administrator, run `wsl "
    "--install -d Ubuntu-24.04`, restart the PC, then try again.";

std::string linux_unanswered(const std::string& distro) { return "Linux (" + distro + ") did not answer"; }

StepOutcome run_wsl_script(const BuildContext& ctx, BuildLogger& logger, const std::string& distro,
                           const std::string& script, ProgressTracker& tracker, KeptLines* captured) {
  ProgressTracker store_tracker(0, 0, 2, 60, TrackerKind::PiGen);
  auto stored = run_step(ctx, logger, wsl_command(distro, false, {"bash", "-c", "cat > \"$HOME/.pelk-builder-pi.sh\""}),
                         "store build script", kWslStartError, store_tracker, script, nullptr,
                         StepLimit{ctx.services.pi_check_limit, linux_unanswered(distro)});
  if (!stored.is_ok()) return stored;
  return run_step(ctx, logger, wsl_command(distro, false, {"bash", "-c", "bash \"$HOME/.pelk-builder-pi.sh\""}),
                  "build in Linux", kWslStartError, tracker, std::nullopt, captured);
}

std::string wsl_path(const std::filesystem::path& windows_path) {
  std::string text = path_text(windows_path);
  auto is_ascii_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  std::string out;
  std::string_view rest = text;
  if (text.size() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/') && is_ascii_letter(text[0])) {
    char drive = text[0] >= 'A' && text[0] <= 'Z' ? static_cast<char>(text[0] - 'A' + 'a') : text[0];
    out = std::string("/mnt/") + drive + "/";
    rest.remove_prefix(3);
  }
  for (char c : rest) out += c == '\\' ? '/' : c;
  return out;
}

}  // namespace pelk::engine
