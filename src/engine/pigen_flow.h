#pragma once
// Raspberry Pi images made with pi-gen: the Linux side is checked (and mended where it can
// be), then the project's build.sh runs in Docker inside WSL and the images it makes are
// collected into the build's output folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/build_context.h"
#include "engine/build_logger.h"
#include "engine/file_times.h"
#include "engine/step_outcome.h"
#include "library/build_record.h"

namespace pelk::engine {

StepOutcome build_pigen_image(const BuildContext& ctx, BuildMeta& meta, BuildLogger& logger,
                              const std::filesystem::path& root, WallTime reference);

// The Wi-Fi country: trimmed and upper-cased, two letters A-Z, else nothing.
std::optional<std::string> pigen_country(std::string_view setting);
// "arm64" only for exactly that setting, else "armhf".
std::string pigen_arch(std::string_view setting);
// IMG_NAME from image/build.sh when usable, else the root folder's name.
std::string pigen_app_name(const std::filesystem::path& root);

// Apostrophes and double quotes removed from both ends.
std::string trim_quotes(std::string_view text);

// What the tool check printed.
std::vector<std::string> missing_tools(const std::vector<std::string>& lines);
std::vector<std::string> apt_packages(const std::vector<std::string>& tools);
bool docker_ok(const std::vector<std::string>& lines);
// The failure sentence for a Go older than 1.21, or nothing (also without a version line).
std::optional<std::string> go_version_problem(const std::vector<std::string>& lines);

// The output folder's files (links to files too) whose listed last-write time is at or
// after the reference time, sorted by bytes; an output folder that could not be read to its
// end is an error naming it.
Result<std::vector<std::string>> new_output_files(const std::filesystem::path& output, WallTime reference);

}  // namespace pelk::engine
