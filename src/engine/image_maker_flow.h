#pragma once
// Raspberry Pi projects that bring their own image maker (build_image.py next to payload/):
// run it with Python on this PC and file the .img it makes.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/build_context.h"
#include "engine/build_logger.h"
#include "engine/step_outcome.h"
#include "library/build_record.h"

namespace pelk::engine {

StepOutcome run_image_maker(const BuildContext& ctx, BuildMeta& meta, BuildLogger& logger,
                            const std::filesystem::path& root);

// The Wi-Fi country: two letters A-Z after trimming and upper-casing, else "GB".
std::string image_country(std::string_view setting);
// The root folder's name up to its first "-" or "_"; "image" when that leaves nothing.
std::string image_app_name(const std::filesystem::path& root);
// The Python launchers to try, in order, each with its fixed arguments.
std::vector<std::vector<std::string>> python_candidates();

}  // namespace pelk::engine
