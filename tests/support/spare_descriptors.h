#pragma once
// This process's soft limit of open descriptors lowered for a while, so that exactly a given
// number more can be opened: a walk then meets the limit at a known depth.
#include <dirent.h>
#include <sys/resource.h>

#include <cstdlib>
#include <set>

namespace pelk::testing {

class SpareDescriptors {
 public:
  explicit SpareDescriptors(int spare) {
    if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
    struct rlimit low = saved_;
    low.rlim_cur = limit_leaving(spare);
    lowered_ = low.rlim_cur <= saved_.rlim_max && ::setrlimit(RLIMIT_NOFILE, &low) == 0;
  }
  ~SpareDescriptors() {
    if (lowered_) ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  SpareDescriptors(const SpareDescriptors&) = delete;
  SpareDescriptors& operator=(const SpareDescriptors&) = delete;

  bool lowered() const { return lowered_; }

  // A new descriptor takes the lowest free number, and none at or above the limit is given:
  // the limit leaving spare is the number just past the spare-th free one.
  static rlim_t limit_leaving(int spare) {
    std::set<long> open;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
      while (dirent* entry = ::readdir(fds))
        if (entry->d_name[0] != '.') open.insert(std::strtol(entry->d_name, nullptr, 10));
      open.erase(::dirfd(fds));
      ::closedir(fds);
    }
    long number = 0;
    for (int free = 0;; ++number) {
      if (open.count(number)) continue;
      if (free == spare) break;
      ++free;
    }
    return static_cast<rlim_t>(number);
  }

 private:
  struct rlimit saved_ {};
  bool lowered_ = false;
};

}  // namespace pelk::testing
