#pragma once
// The Android flow of a build (Expo / React Native): app facts into the record, tool checks,
// the project's packages, then a release .apk built on this PC or the Expo cloud builds.
#include <filesystem>

#include "engine/build_context.h"
#include "engine/build_logger.h"
#include "engine/step_outcome.h"
#include "library/build_record.h"

namespace pelk::android {

// root: the unpacked project's folder that holds package.json.
engine::StepOutcome build_android_app(const engine::BuildContext& ctx, BuildMeta& meta, engine::BuildLogger& logger,
                                      const std::filesystem::path& root);

}  // namespace pelk::android
