#include "android/cloud_build.h"

namespace pelk::android {

bool is_end_status(std::string_view status) {
  return status == "FINISHED" || status == "ERRORED" || status == "CANCELED";
}

const CloudBuild* find_finished_aab(const std::vector<CloudBuild>& builds) {
  for (const auto& build : builds)
    if (build.extension == "aab" && build.status == "FINISHED") return &build;
  return nullptr;
}

}  // namespace pelk::android
