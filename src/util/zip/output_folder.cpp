#include "util/zip/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/os_error.h"

namespace pelk::zip {

namespace {

int open_child_folder(int parent, const std::string& name) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd;
  do fd = openat(parent, name.c_str(), flags);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0 || errno != ENOENT) return fd;
  if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  do fd = openat(parent, name.c_str(), flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

Result<OutputFolder> OutputFolder::open(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return fail(os_error_text(ec));
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error_text());
  return OutputFolder(fd);
}

OutputFolder::~OutputFolder() {
  if (cached_fd_ >= 0) ::close(cached_fd_);
  if (root_ >= 0) ::close(root_);
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : root_(other.root_), cached_path_(std::move(other.cached_path_)), cached_fd_(other.cached_fd_) {
  other.root_ = -1;
  other.cached_fd_ = -1;
}

Result<int> OutputFolder::folder(const std::vector<std::string>& components, size_t count) {
  if (count == 0) return root_;
  if (cached_fd_ >= 0 && cached_path_.size() == count &&
      std::equal(cached_path_.begin(), cached_path_.end(), components.begin()))
    return cached_fd_;

  // Start below the cached folder when it is an ancestor, else at the top.
  size_t done = 0;
  int current = root_;
  if (cached_fd_ >= 0 && cached_path_.size() < count &&
      std::equal(cached_path_.begin(), cached_path_.end(), components.begin())) {
    done = cached_path_.size();
    current = cached_fd_;
  } else if (cached_fd_ >= 0) {
    ::close(cached_fd_);
  }
  cached_fd_ = -1;
  cached_path_.clear();

  for (; done < count; ++done) {
    int child = open_child_folder(current, components[done]);
    int error = errno;
    if (current != root_) ::close(current);
    if (child < 0) return fail(os_error_text(error));
    current = child;
  }
  cached_fd_ = current;
  cached_path_.assign(components.begin(), components.begin() + static_cast<ptrdiff_t>(count));
  return current;
}

Status OutputFolder::make_folder(const std::vector<std::string>& components) {
  Result<int> fd = folder(components, components.size());
  if (!fd) return std::move(fd).take_error();
  return {};
}

Result<int> OutputFolder::create_file(const std::vector<std::string>& components) {
  // The target folder itself cannot become a file.
  if (components.empty()) return fail(os_error_text(EISDIR));
  Result<int> parent = folder(components, components.size() - 1);
  if (!parent) return std::move(parent).take_error();
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  int fd;
  do fd = openat(*parent, components.back().c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(last_os_error_text());
  return fd;
}

}  // namespace pelk::zip
