#pragma once
// Last-write times compared with the build's reference time, as a folder listing reports
// them: a link's own time, not its target's.
#include <chrono>
#include <filesystem>
#include <optional>

namespace pelk::engine {

using WallTime = std::chrono::system_clock::time_point;

// The entry's last-write time as the listing reports it, or nothing when it cannot be read.
std::optional<WallTime> listed_written_at(const std::filesystem::path& path);

// Listed as written at or after the reference time.
bool listed_written_since(const std::filesystem::path& path, WallTime reference);

}  // namespace pelk::engine
