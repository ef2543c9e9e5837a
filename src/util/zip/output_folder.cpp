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
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(last_os_error_text());
  return OutputFolder(std::move(fd));
}

Result<int> OutputFolder::folder(const std::vector<std::string>& components, size_t count) {
  if (count == 0) return root_.get();
  const bool cache_leads_here =
      cached_fd_ && cached_path_.size() <= count &&
      std::equal(cached_path_.begin(), cached_path_.end(), components.begin());
  if (cache_leads_here && cached_path_.size() == count) return cached_fd_.get();

  // Start below the cached folder when it is an ancestor, else at the top.
  size_t done = 0;
  UniqueFd current;  // empty while still at the top
  if (cache_leads_here) {
    done = cached_path_.size();
    current = std::move(cached_fd_);
  }
  cached_fd_.reset();
  cached_path_.clear();

  for (; done < count; ++done) {
    UniqueFd child(open_child_folder(current ? current.get() : root_.get(), components[done]));
    if (!child) return fail(last_os_error_text());
    current = std::move(child);
  }
  cached_fd_ = std::move(current);
  cached_path_.assign(components.begin(), components.begin() + static_cast<ptrdiff_t>(count));
  return cached_fd_.get();
}

Status OutputFolder::make_folder(const std::vector<std::string>& components) {
  Result<int> fd = folder(components, components.size());
  if (!fd) return std::move(fd).take_error();
  return {};
}

Result<UniqueFd> OutputFolder::create_file(const std::vector<std::string>& components) {
  // The target folder itself cannot become a file.
  if (components.empty()) return fail(os_error_text(EISDIR));
  Result<int> parent = folder(components, components.size() - 1);
  if (!parent) return std::move(parent).take_error();
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  int fd;
  do fd = openat(*parent, components.back().c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(last_os_error_text());
  return UniqueFd(fd);
}

}  // namespace pelk::zip
