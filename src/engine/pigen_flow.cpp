#include "engine/pigen_flow.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/meta_writes.h"
#include "engine/pigen_scripts.h"
#include "engine/progress_tracker.h"
#include "engine/step_runner.h"
#include "engine/wsl_script.h"
#include "pienv/pi_env.h"
#include "pienv/wsl.h"
#include "util/file_io.h"
#include "util/copy_temporary.h"
#include "util/decimal.h"
#include "util/file_system.h"
#include "util/folder_entries.h"
#include "util/text.h"

namespace pelk::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kOldestGoMinor = 21;

std::string_view after_prefix(std::string_view line, std::string_view prefix) {
  return line.substr(prefix.size());
}

// The first run of characters that are not white space, or nothing.
std::string_view first_word(std::string_view text) {
  std::size_t start = text.size(), i = 0;
  while (i < text.size()) {
    std::size_t at = i;
    bool blank = is_unicode_whitespace(next_scalar(text, i));
    if (!blank && start == text.size()) start = at;
    if (blank && start != text.size()) return text.substr(start, at - start);
  }
  return text.substr(start);
}

ProcessOptions in_linux(const std::string& distro, bool as_root, std::string command) {
  return wsl_command(distro, as_root, {"bash", "-c", std::move(command)});
}

bool is_unanswered(const StepOutcome& outcome, const std::string& distro) {
  return outcome.is_failed() && outcome.message == linux_unanswered(distro);
}

// A distribution that did not answer is there: the advice is to restart it, never to install it.
StepOutcome unanswered_failure(const std::string& distro) {
  return StepOutcome::failed(linux_unanswered(distro) +
                             ". Restart it by running wsl --shutdown in a Command Prompt, or restart the PC, then try "
                             "again.");
}

// The tool check, the apt install of what it found missing, Go's version and Docker
// (started once when it is down). Ok to go on building.
StepOutcome check_linux_side(const BuildContext& ctx, BuildLogger& logger, const std::string& distro) {
  logger.sink().stage("Checking Linux tools");
  logger.sink().progress(6.0f);
  ProgressTracker tracker(6, 6, 8, 60, TrackerKind::PiGen);
  logger.log_line("");
  logger.log_line("===== Checking WSL, Docker and tools =====");
  KeptLines kept;
  auto checked = run_wsl_script(ctx, logger, distro, tool_check_script, tracker, &kept);
  if (checked.is_cancelled()) return checked;
  if (is_unanswered(checked, distro)) return unanswered_failure(distro);
  if (checked.is_failed())
    return StepOutcome::failed(checked.message + ". Is the Linux distro '" + distro +
                               "' installed? In PowerShell run `wsl --install -d " + distro +
                               "`, restart, and finish its first-run user setup. The distro name can be changed in "
                               "Settings.");

  const auto& lines = kept.lines();
  auto missing = missing_tools(lines);
  if (!missing.empty()) {
    logger.log_line("Installing missing tools in Linux: " + join_texts(missing, ", "));
    auto installed = run_step(ctx, logger, in_linux(distro, true, apt_install_command(apt_packages(missing))),
                              "apt-get install", kWslStartError, tracker);
    if (!installed.is_ok()) return installed;
  }

  if (auto problem = go_version_problem(lines)) return StepOutcome::failed(*problem);

  std::optional<std::string> docker;
  for (const auto& line : lines) {
    if (line.starts_with("DOCKER:")) {
      docker = std::string(trim_whitespace(after_prefix(line, "DOCKER:")));
      break;
    }
  }
  if (docker == "down") {
    logger.log_line("Docker is not running; trying to start it...");
    auto started = run_silent(ctx, in_linux(distro, true, docker_start_script), ctx.services.pi_check_limit,
                              SilentKind::Check);
    if (ctx.cancelled()) return StepOutcome::cancelled();
    if (started.past_limit) return unanswered_failure(distro);
    KeptLines again;
    auto rechecked = run_wsl_script(ctx, logger, distro, tool_check_script, tracker, &again);
    if (is_unanswered(rechecked, distro)) return unanswered_failure(distro);
    if (!rechecked.is_ok()) return rechecked;
    if (!docker_ok(again.lines()))
      return StepOutcome::failed(
          "Docker is installed but not running. Start Docker Desktop (leave it open) and try again");
  } else if (docker != "ok") {
    return StepOutcome::failed("Docker is not available inside " + distro +
                               ". Install Docker Desktop, open it, then Settings > Resources > WSL integration, "
                               "switch on " +
                               distro + ", and try again");
  }
  logger.log_line("Docker is running in Linux.");
  return StepOutcome::ok();
}

// After the image build: its Docker build stopped when it was cancelled, then its copy in
// Linux removed. Each within the clean-up's limit and ended by a (further) cancel, so that a
// cancel ends the build within seconds whatever Linux does. Once Linux has not answered, or
// the stop did not run to its end (its script always ends well), the rest would fare no
// better and is not tried.
void clean_up_in_linux(const BuildContext& ctx, BuildLogger& logger, const std::string& distro, const std::string& id,
                       const StepOutcome& built) {
  const std::string unanswered = linux_unanswered(distro) + ", so the clean-up in Linux stopped.";
  // The script never ran, so nothing of it is there to remove.
  if (is_unanswered(built, distro)) return;
  if (built.is_cancelled()) {
    logger.log_line("Stopping the Docker build...");
    auto stopped =
        run_silent(ctx, in_linux(distro, false, cancel_cleanup_script), ctx.services.pi_cleanup_limit, SilentKind::CleanUp);
    if (stopped.past_limit) logger.log_line(unanswered);
    if (stopped.exit_code != 0) return;
  }
  if (ctx.settings.keepWork) return;
  if (auto removal = work_removal_command(id)) {
    if (run_silent(ctx, in_linux(distro, true, *removal), ctx.services.pi_cleanup_limit, SilentKind::CleanUp).past_limit)
      logger.log_line(unanswered);
  }
}

}  // namespace

std::optional<std::string> pigen_country(std::string_view setting) {
  std::string code = to_upper(trim_whitespace(setting));
  if (code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z') return code;
  return std::nullopt;
}

std::string pigen_arch(std::string_view setting) { return setting == "arm64" ? "arm64" : "armhf"; }

std::string trim_quotes(std::string_view text) {
  auto is_quote = [](char c) { return c == '\'' || c == '"'; };
  while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string pigen_app_name(const fs::path& root) {
  std::string folder_name = path_text(root.filename());
  auto text = read_file_bytes(root / "image" / "build.sh");
  if (!text || !is_valid_utf8(*text)) return folder_name;
  std::string_view rest = *text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = trim_whitespace(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.starts_with("IMG_NAME=")) continue;
    std::string value = trim_quotes(after_prefix(line, "IMG_NAME="));
    // Only the first such line counts; a shell variable cannot be known here.
    if (value.empty() || value.find('$') != std::string::npos) return folder_name;
    return value;
  }
  return folder_name;
}

std::vector<std::string> missing_tools(const std::vector<std::string>& lines) {
  std::vector<std::string> tools;
  for (const auto& line : lines)
    if (auto tool = missing_tool_name(line)) tools.push_back(std::move(*tool));
  return tools;
}

std::vector<std::string> apt_packages(const std::vector<std::string>& tools) {
  std::vector<std::string> packages;
  for (const auto& tool : tools) packages.push_back(tool == "go" ? "golang-go" : tool);
  return packages;
}

bool docker_ok(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return trim_whitespace(l) == "DOCKER:ok"; });
}

std::optional<std::string> go_version_problem(const std::vector<std::string>& lines) {
  constexpr std::string_view kPrefix = "go version go";
  for (const auto& line : lines) {
    if (!line.starts_with(kPrefix)) continue;
    std::string_view rest = after_prefix(line, kPrefix);
    std::optional<std::uint64_t> minor;
    if (auto dot = rest.find('.'); dot != std::string_view::npos) {
      std::string_view second = rest.substr(dot + 1);
      second = second.substr(0, second.find('.'));
      minor = parse_unsigned_decimal(second, 0xFFFFFFFFu);
    }
    if (minor && *minor >= kOldestGoMinor) return std::nullopt;
    std::string_view version = first_word(rest);
    if (version.empty()) version = rest;
    return "The Go in Linux is too old (" + std::string(version) +
           "). Corvane-style projects need Go 1.21 or newer. Ubuntu 24.04 has it; install that distro and set its "
           "name in Settings.";
  }
  return std::nullopt;
}

Result<std::vector<std::string>> new_output_files(const fs::path& output, WallTime reference) {
  std::vector<std::string> names;
  Status listed = list_folder(output, [&](int dir_fd, const char* name, unsigned char) {
    // A copy into the folder that has not got its name yet is no output.
    if (is_copy_temporary(name)) return true;
    struct stat st;
    if (::fstatat(dir_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return true;
    // A link counts as a file by its target, but by its own time, as the listing gives it.
    if (listed_written_since(output / name, reference)) names.push_back(lossy_utf8(name));
    return true;
  });
  if (!listed) return std::move(listed).take_error();
  std::sort(names.begin(), names.end());
  return names;
}

StepOutcome build_pigen_image(const BuildContext& ctx, BuildMeta& meta, BuildLogger& logger, const fs::path& root,
                              WallTime reference) {
  BuildSink& sink = logger.sink();
  auto country = pigen_country(ctx.settings.piCountry);
  if (!country)
    return StepOutcome::failed("Set the Pi image Wi-Fi country code (two letters, for example GB) in Settings first");
  std::string arch = pigen_arch(ctx.settings.piArch);
  std::string distro = effective_wsl_distro(ctx.settings.wslDistro);
  meta.appName = pigen_app_name(root);
  logger.log_line(one_line_text("Raspberry Pi image project: " + path_text(root)));
  logger.log_line("Wi-Fi country " + *country + ", " + arch + ", Linux side: " + distro);
  write_meta_keeping_note(ctx, meta, &logger);

  if (auto checked = check_linux_side(ctx, logger, distro); !checked.is_ok()) return checked;
  if (ctx.cancelled()) return StepOutcome::cancelled();

  fs::path output = ctx.build_dir / "output";
  if (auto made = create_dir_all(output); !made) return StepOutcome::failed("Cannot create output folder: " + made.error());
  std::string script = pigen_build_script(
      {wsl_path(root), wsl_path(output), meta.id, ctx.settings.reuseCache, *country, arch});

  sink.stage("Building the Pi image");
  logger.log_line("");
  logger.log_line(
      "===== Building the Raspberry Pi image (1 to 3 hours the first time, much quicker after that) =====");
  ProgressTracker tracker(7, 7, 9, 60, TrackerKind::PiGen);
  auto built = run_wsl_script(ctx, logger, distro, script, tracker);
  clean_up_in_linux(ctx, logger, distro, meta.id, built);
  if (is_unanswered(built, distro)) return unanswered_failure(distro);
  if (!built.is_ok()) return built;

  sink.progress(97.0f);
  sink.stage("Collecting files");
  auto names = new_output_files(output, reference);
  if (!names) return StepOutcome::failed("Could not collect the images: " + names.error());
  if (names->empty())
    return StepOutcome::failed("The build finished but no image file was saved in the output folder");
  for (const auto& name : *names) logger.log_line(one_line_text("Saved image: " + name));
  meta.outputs = std::move(names).value();
  sink.progress(99.0f);
  return StepOutcome::ok();
}

}  // namespace pelk::engine
