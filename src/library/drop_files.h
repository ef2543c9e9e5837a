#pragma once
// A drop on the window: the items filed as a new numbered build, whose build starts when a
// zip is among them.
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app.h"
#include "library/build_record.h"
#include "pienv/pi_env.h"
#include "util/json.h"
#include "util/result.h"

namespace pelk {

struct DropResult {
  BuildMeta meta;
  bool building = false;
  std::uint64_t extraZips = 0;
  std::optional<std::string> idNote;
  std::optional<PiEnvStatus> needsSetup;
};

json::Value serialize_drop_result(const DropResult& result);

// Zips first, then by lower-cased file name (empty for a path without one).
std::pair<bool, std::string> drop_sort_key(const std::filesystem::path& path);
// The paths at which something exists (links followed), in their order.
std::vector<std::filesystem::path> existing_paths(const std::vector<std::filesystem::path>& paths);

// answered, when valid, holds back the build thread's first report until it is ready.
Result<DropResult> drop_files(App& app, const std::string& project, const std::vector<std::string>& paths,
                              std::shared_future<void> answered = {});

}  // namespace pelk
