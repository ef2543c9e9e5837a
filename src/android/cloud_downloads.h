#pragma once
// Fetching the files of ended Expo builds into the build's output folder.
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "android/cloud_build.h"
#include "android/output_naming.h"
#include "core/service_addresses.h"
#include "engine/build_logger.h"

namespace pelk::android {

struct DownloadResults {
  std::vector<std::string> saved;     // file names, in the order saved
  std::vector<std::string> failures;  // sentences, in the order met
  bool cancelled = false;             // a cancel was seen: the later builds were left alone
};

// Each FINISHED build with a link is fetched over https only, streamed into
// {name}.apk.part and renamed to its final name, or to a free "stem (n).ext" when output holds
// that name in any letter case (a download that fails part-way leaves its temporary file);
// every other build adds its failure. A cancel is looked at before each build and ends a
// download under way, whose temporary file then goes.
DownloadResults download_cloud_builds(const std::vector<CloudBuild>& builds, const OutputNaming& naming,
                                      const std::filesystem::path& output, const ServiceAddresses& services,
                                      const std::atomic<bool>& cancel, engine::BuildLogger& logger);

}  // namespace pelk::android
