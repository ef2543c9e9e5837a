/*
 * Reads a path's last-write time with lstat, so a link gives its own time, and compares it with
 * the build's reference.
 */
#include "engine/file_times.h"

#include <sys/stat.h>

namespace pelk::engine {

std::optional<WallTime> listed_written_at(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return WallTime(std::chrono::duration_cast<WallTime::duration>(since_epoch));
}

bool listed_written_since(const std::filesystem::path& path, WallTime reference) {
  auto written = listed_written_at(path);
  // An unreadable entry counts as not written since.
  return written && *written >= reference;
}

}  // namespace pelk::engine
