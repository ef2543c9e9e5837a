#include "android/cloud_downloads.h"

#include "android/local_build.h"
#include "library/filing.h"
#include "util/http/http_client.h"
#include "util/text.h"

namespace pelk::android {

namespace fs = std::filesystem;

namespace {

// Saves one FINISHED build's file; answers the failure sentence, or nothing.
std::optional<std::string> download_one(const CloudBuild& build, const std::string& link, const OutputNaming& naming,
                                        const fs::path& output, const ServiceAddresses& services,
                                        const std::atomic<bool>& cancel, engine::BuildLogger& logger,
                                        DownloadResults& results) {
  std::string name = android_output_name(naming, build.extension);
  logger.log_line("Downloading the " + build.kind + ": " + link);
  http::Request request;
  request.url = link;
  request.timeout = services.expo_download_limit;
  request.https_only = true;
  request.extra_ca_file = services.extra_ca_file;
  request.abandon = &cancel;
  // What arrived before a failure stays in the temporary file; a later download may reuse
  // the name, which therefore comes from the build's own name, not from the free one.
  fs::path part = with_apk_part_extension(output / name);
  auto fetched = http::get_to_part_file(request, part, http::FailedPart::KeepWritten);
  if (!fetched) {
    // A cancelled build keeps only the files it saved whole.
    std::error_code ec;
    if (cancel) fs::remove(part, ec);
    return "Could not download the " + build.kind + ": " + fetched.error();
  }
  // A file the drop filed under this name, in any letter case, stays: the download takes a
  // free name, chosen when it is complete so that nothing filed meanwhile is replaced.
  auto saved = move_file_to_free_name(part, output, name);
  if (!saved)
    return "Could not download the " + build.kind + ": could not rename " + path_text(part) + " to " +
           path_text(output / name) + ": " + saved.error();
  fs::path target = output / *saved;
  std::uint64_t size = file_size_or_zero(target);
  if (size == 0) {
    std::error_code ec;
    fs::remove(target, ec);
    return "The downloaded " + build.kind + " was empty";
  }
  logger.log_line("Saved: " + *saved + " (" + megabytes_text(size) + " MB)");
  results.saved.push_back(std::move(saved).value());
  return std::nullopt;
}

}  // namespace

DownloadResults download_cloud_builds(const std::vector<CloudBuild>& builds, const OutputNaming& naming,
                                      const fs::path& output, const ServiceAddresses& services,
                                      const std::atomic<bool>& cancel, engine::BuildLogger& logger) {
  DownloadResults results;
  for (const auto& build : builds) {
    if (cancel) {
      results.cancelled = true;
      return results;
    }
    if (build.status != "FINISHED") {
      std::string link = build.page_link.value_or(std::string("see the build on ") + kExpoSite);
      logger.log_line(build.kind + " build " + build.status + ": logs are at " + link);
      results.failures.push_back("The " + build.kind + " build ended as " + build.status + " (" + link + ")");
    } else if (!build.download_link) {
      results.failures.push_back("The " + build.kind + " build finished but Expo gave no download link: open it on " +
                                 kExpoSite);
    } else if (auto failure = download_one(build, *build.download_link, naming, output, services, cancel, logger,
                                           results)) {
      results.failures.push_back(*failure);
    }
  }
  results.cancelled = cancel.load();
  return results;
}

}  // namespace pelk::android
