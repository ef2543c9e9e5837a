#pragma once
// Desktop applications made with Tauri: npm install, npm run tauri build, then the
// installers and the application's exe are collected into the build's output folder.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/build_context.h"
#include "engine/build_logger.h"
#include "engine/file_times.h"
#include "engine/step_outcome.h"
#include "library/build_record.h"
#include "util/result.h"

namespace pelk::engine {

StepOutcome build_desktop_app(const BuildContext& ctx, BuildMeta& meta, BuildLogger& logger,
                              const std::filesystem::path& root, WallTime reference);

struct AppNameVersion {
  std::optional<std::string> name;
  std::optional<std::string> version;
};
// From src-tauri/tauri.conf.json (its "version" may name a JSON file), then package.json.
AppNameVersion app_name_version(const std::filesystem::path& root);

// Copies the new installers of release/bundle/*/ and the exes of release/ into output;
// answers the sorted names or the failure sentence.
Result<std::vector<std::string>> collect_tauri_outputs(const std::filesystem::path& target,
                                                       const std::filesystem::path& output, WallTime reference,
                                                       BuildLogger& logger);

// Ok to carry on, or the sentence for a folder that could not be created.
StepOutcome output_folder_error(const Status& created);
StepOutcome cache_folder_error(const Status& created);

}  // namespace pelk::engine
