#include "android/cloud_builds.h"

namespace pelk::android {

CloudBuildsAnswer run_expo_cloud_builds(const engine::BuildContext&, engine::BuildLogger&,
                                        const std::filesystem::path&, const ToolEnvironment&,
                                        const std::filesystem::path&, const OutputNaming&, const std::string&,
                                        const std::string&) {
  return {engine::StepOutcome::failed("Expo cloud builds cannot be run by this version yet."), {}};
}

}  // namespace pelk::android
