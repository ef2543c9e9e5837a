#include "engine/image_maker_flow.h"

#include <sys/stat.h>

#include "engine/meta_writes.h"
#include "engine/pigen_flow.h"
#include "engine/progress_tracker.h"
#include "engine/step_runner.h"
#include "library/filing.h"
#include "util/file_system.h"
#include "util/os_error.h"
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

constexpr const char* kNoImage = "build_image.py finished but no image file was made";
constexpr const char* kEmptyImage = "build_image.py finished but the image file is empty";

// Where a link leads, as a path of its own: a relative one is taken from the link's folder.
fs::path link_target(const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  return target.is_absolute() ? target : (link.parent_path() / target).lexically_normal();
}

// Makes what build_image.py left at its --out name the build's image: a regular file with
// content in output. A link (into its work folder, say, which goes with the build) gives way to
// a copy of the file it leads to, made in output under a name nothing there holds; nothing it
// leads to is written. Answers the image's name, or why there is none; a link or an empty file
// left at that name goes then.
Result<std::string> settle_image(const fs::path& image, BuildLogger& logger) {
  struct stat st;
  if (::lstat(image.c_str(), &st) != 0) return fail(kNoImage);
  std::error_code ec;
  if (S_ISREG(st.st_mode)) {
    if (st.st_size > 0) return path_text(image.filename());
    fs::remove(image, ec);
    return fail(kEmptyImage);
  }
  if (!S_ISLNK(st.st_mode)) return fail(kNoImage);

  fs::path target = link_target(image);
  struct stat led_to;
  bool there = ::stat(image.c_str(), &led_to) == 0;
  std::string why;
  if (!there)
    why = "build_image.py finished but its image is a link to " + path_text(target) + ", which is not there";
  else if (!S_ISREG(led_to.st_mode))
    why = "build_image.py finished but its image is a link to " + path_text(target) + ", which is not a file";
  else if (led_to.st_size == 0)
    why = std::string(kEmptyImage) + " (a link to " + path_text(target) + ")";
  // The file itself, not the link, from here on: the link goes before the copy takes its name.
  fs::path source = there ? fs::canonical(image, ec) : fs::path();
  if (why.empty() && ec) why = "Cannot copy the image from " + path_text(target) + ": " + os_error_text(ec);
  fs::remove(image, ec);
  if (!why.empty()) return fail(why);
  auto copied = copy_file_to_free_name(source, image.parent_path(), path_text(image.filename()));
  if (!copied) return fail("Cannot copy the image from " + path_text(source) + ": " + copied.error());
  logger.log_line(one_line_text("build_image.py left the image as a link to " + path_text(source) +
                                "; it was copied into the output folder."));
  fs::path copy = image.parent_path() / *copied;
  if (::lstat(copy.c_str(), &st) != 0 || st.st_size == 0) {
    fs::remove(copy, ec);
    return fail(kEmptyImage);
  }
  return copied;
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
  write_meta_keeping_note(ctx, meta, &logger);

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
  auto image_name = free_name(output, app_name + "-" + meta.id + ".img");
  if (!image_name) return StepOutcome::failed("Could not name the image: " + image_name.error());
  fs::path image = output / *image_name;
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
  auto saved = settle_image(image, logger);
  if (!saved) return StepOutcome::failed(saved.error());
  std::error_code ec;
  auto size = fs::file_size(output / *saved, ec);
  std::uint64_t megabytes = ec ? 0 : size / 1048576;
  logger.log_line("");
  logger.log_line(one_line_text("Saved image: " + *saved) + " (" + std::to_string(megabytes) +
                  " MB). Flash it with Raspberry Pi Imager (Use custom) or balenaEtcher.");
  meta.outputs = {std::move(saved).value()};
  sink.progress(99.0f);
  return StepOutcome::ok();
}

}  // namespace pelk::engine
