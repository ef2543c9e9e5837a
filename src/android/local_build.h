#pragma once
// The release .apk built on this PC: expo prebuild, the project's Gradle wrapper, then the
// apk copied into the build's output folder.
#include <filesystem>
#include <string>

#include "android/tool_environment.h"
#include "engine/build_context.h"
#include "engine/build_logger.h"
#include "engine/step_outcome.h"
#include "library/build_record.h"

namespace pelk::android {

// apk_name: the file name the copy gets in output, or a free "stem (n).apk" when output holds
// it already in any letter case. On Ok, meta.outputs holds the name given.
engine::StepOutcome build_apk_locally(const engine::BuildContext& ctx, BuildMeta& meta, engine::BuildLogger& logger,
                                      const std::filesystem::path& root, const ToolEnvironment& env,
                                      const std::filesystem::path& output, const std::string& apk_name);

// The size of an existing file, 0 when it cannot be read.
std::uint64_t file_size_or_zero(const std::filesystem::path& file);

}  // namespace pelk::android
