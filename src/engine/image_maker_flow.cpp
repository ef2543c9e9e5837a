#include "engine/image_maker_flow.h"

#include "engine/meta_writes.h"
#include "engine/pigen_flow.h"
#include "engine/progress_tracker.h"
#include "engine/step_runner.h"
#include "library/filing.h"
#include "util/file_system.h"
#include "util/text.h"

namespace pelk::engine {

namespace fs = std::filesystem;

namespace {

const std::string kPythonSite = "python.org";
const std::string kTickAdvice = " (tick \"Add python.exe to PATH\")";

SilentRun ask_version(const BuildContext& ctx, const std::vector<std::string>& candidate) {
  ProcessOptions probe;
  probe.argv = candidate;
  probe.argv.push_back("--version");
  return run_silent(ctx, std::move(probe), ctx.services.tool_probe_limit, SilentKind::Check);
}

}  // namespace

std::vector<std::vector<std::string>> python_candidates() {
#ifdef _WIN32
  return {{"py", "-3"}, {"python"}};
#else
  return {{"python3"}, {"python"}};
#endif
}

std::string image_country(std::string_view setting) { return pigen_country(setting).value_or("GB"); }

std::string image_app_name(const fs::path& root) {
  std::string name = path_text(root.filename());
  name = name.substr(0, name.find_first_of("-_"));
  return name.empty() ? "image" : name;
}

StepOutcome run_image_maker(const BuildContext& ctx, BuildMeta& meta, BuildLogger& logger, const fs::path& root) {
  BuildSink& sink = logger.sink();
  std::string country = image_country(ctx.settings.piCountry);
  std::string app_name = image_app_name(root);
  meta.appName = app_name;
  // The name and the folder come from the zip's entries: they cannot break the log's lines.
  logger.log_line(one_line_text("Raspberry Pi image project (its own Python image maker): " + path_text(root)));
  logger.log_line(
      "No Linux or Docker is needed for this kind: build_image.py downloads Raspberry Pi OS Lite and adds the "
      "project to it.");
  write_meta_keeping_note(ctx, meta);

  sink.stage("Checking Python");
  sink.progress(6.0f);
  std::vector<std::string> python;
  // A candidate that does not answer within its limit is passed over like one that fails.
  std::optional<std::string> unanswered;
  for (const auto& candidate : python_candidates()) {
    auto asked = ask_version(ctx, candidate);
    if (ctx.cancelled()) return StepOutcome::cancelled();
    if (asked.exit_code == 0) {
      python = candidate;
      break;
    }
    if (asked.past_limit && !unanswered) unanswered = join_texts(candidate, " ");
  }
  if (python.empty() && unanswered)
    return StepOutcome::failed("Python did not answer: `" + *unanswered +
                               " --version` did not finish. Check that it runs in a Command Prompt and try again");
  if (python.empty())
    return StepOutcome::failed("Python 3 was not found. Install it from " + kPythonSite + kTickAdvice +
                               " and try again");
  logger.log_line("Using " + join_texts(python, " "));

  fs::path output = ctx.build_dir / "output";
  if (auto made = create_dir_all(output); !made) return StepOutcome::failed("Cannot create output folder: " + made.error());
  fs::path downloads = ctx.settings.reuseCache ? ctx.project_dir / ".cache" / "pi-base" : ctx.work_dir / "downloads";
  if (auto made = create_dir_all(downloads); !made)
    return StepOutcome::failed("Cannot create download folder: " + made.error());
  if (ctx.settings.reuseCache)
    logger.log_line("Raspberry Pi OS download is kept in " + path_text(downloads) + " so later builds skip it");

  // A file the drop filed under the image's name stays, also when the image maker fails.
  fs::path image = output / free_name(output, app_name + "-" + meta.id + ".img");
  ProcessOptions command;
  command.argv = python;
  for (std::string arg : {std::string("-u"), std::string("build_image.py"), std::string("--yes"), std::string("--out"),
                          image.string(), std::string("--work"), downloads.string(), std::string("--wifi-country"),
                          country})
    command.argv.push_back(std::move(arg));
  command.cwd = root;
  command.env = {{"PYTHONUNBUFFERED", "1"}, {"PYTHONIOENCODING", "utf-8"}};

  sink.stage("Building the image");
  logger.log_line("");
  logger.log_line("===== Making the Raspberry Pi image (build_image.py) =====");
  ProgressTracker tracker(7, 7, 9, 60, TrackerKind::ImageMaker);
  auto outcome = run_step(ctx, logger, std::move(command), "build_image.py",
                          "Could not start Python. Install Python 3 from " + kPythonSite + kTickAdvice, tracker);
  if (!outcome.is_ok()) {
    // A half-written image is no result.
    std::error_code ec;
    fs::remove(image, ec);
    return outcome;
  }
  if (!is_existing_file(image)) return StepOutcome::failed("build_image.py finished but no image file was made");
  std::error_code ec;
  auto size = fs::file_size(image, ec);
  std::uint64_t megabytes = ec ? 0 : size / 1048576;
  logger.log_line("");
  logger.log_line(one_line_text("Saved image: " + path_text(image.filename())) + " (" + std::to_string(megabytes) +
                  " MB). Flash it with Raspberry Pi Imager (Use custom) or balenaEtcher.");
  meta.outputs = {path_text(image.filename())};
  sink.progress(99.0f);
  return StepOutcome::ok();
}

}  // namespace pelk::engine
