#include "engine/file_times.h"

#include <sys/stat.h>

namespace pelk::engine {

namespace {

WallTime modified_time(const struct stat& st) {
  auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return WallTime(std::chrono::duration_cast<WallTime::duration>(since_epoch));
}

}  // namespace

std::optional<WallTime> file_written_at(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return modified_time(st);
}

std::optional<WallTime> listed_written_at(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return modified_time(st);
}

bool written_since(const std::filesystem::path& path, WallTime reference) {
  auto written = file_written_at(path);
  return written && *written >= reference;
}

}  // namespace pelk::engine
