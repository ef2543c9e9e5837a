#pragma once
// Is there a newer version of the application? The maker's update endpoint, its version file
// and the download page are asked in turn, each only when the one before gave no version.
#include <optional>
#include <string>

#include "core/service_addresses.h"
#include "util/json.h"

namespace pelk {

struct UpdateInfo {
  std::string current;
  std::optional<std::string> latest;
  bool available = false;
  std::string url;  // the download page
};

// Never fails: without any answer latest is null and available false.
UpdateInfo check_update_task(const ServiceAddresses& services);

json::Value update_info_json(const UpdateInfo& info);

}  // namespace pelk
