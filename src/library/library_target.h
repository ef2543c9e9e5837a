#pragma once
// Turning an optional project, build id and path inside the build into a library path.
#include <filesystem>
#include <optional>
#include <string>

#include "util/result.h"

namespace pelk {

// No project: the root. A project: its folder. A build: its folder, or with rel a file or
// folder inside it made of plain names and "." parts, which must exist.
Result<std::filesystem::path> resolve_library_target(const std::filesystem::path& root,
                                                     const std::optional<std::string>& project,
                                                     const std::optional<std::string>& id,
                                                     const std::optional<std::string>& rel);

}  // namespace pelk
