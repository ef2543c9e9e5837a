#pragma once
// A file that no removal can take, as one held open by a surviving process is on Windows:
// immutable where the system lets the test say so (root), else in a folder made read-only
// (the file should be alone there). held() is false where neither works. The file and its
// folder are held by descriptor, so moving them elsewhere changes nothing.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "util/unique_fd.h"

namespace pelk::testing {

class HeldFile {
 public:
  explicit HeldFile(const std::filesystem::path& file)
      : file_(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)),
        folder_(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (set_immutable(true)) {
      how_ = How::Immutable;
    } else if (::geteuid() != 0 && folder_ && ::fchmod(folder_.get(), 0555) == 0) {
      how_ = How::ReadOnlyFolder;
    }
  }
  ~HeldFile() { release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return how_ != How::No; }
  void release() {
    if (how_ == How::Immutable) set_immutable(false);
    if (how_ == How::ReadOnlyFolder) ::fchmod(folder_.get(), 0755);
    how_ = How::No;
  }

 private:
  enum class How { No, Immutable, ReadOnlyFolder };

  bool set_immutable(bool on) const {
    int flags = 0;
    if (!file_ || ::ioctl(file_.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    return ::ioctl(file_.get(), FS_IOC_SETFLAGS, &flags) == 0;
  }

  UniqueFd file_;
  UniqueFd folder_;
  How how_ = How::No;
};

}  // namespace pelk::testing
