#pragma once
// Last-write times compared with the build's reference time.
#include <chrono>
#include <filesystem>
#include <optional>

namespace pelk::engine {

using WallTime = std::chrono::system_clock::time_point;

// The file's last-write time (links followed), or nothing when it cannot be read.
std::optional<WallTime> file_written_at(const std::filesystem::path& path);

// Written at or after the reference time.
bool written_since(const std::filesystem::path& path, WallTime reference);

// The last-write time a folder listing reports for an entry: a link's own time, not its
// target's.
std::optional<WallTime> listed_written_at(const std::filesystem::path& path);

}  // namespace pelk::engine
