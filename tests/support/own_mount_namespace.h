#pragma once
// Mounts a test makes for itself alone: a thread in a mount namespace of its own, so nothing
// it mounts is seen by anything else, and it all goes with the thread. Programs the thread
// starts share that namespace. Needs root.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace pelk::testing {

// Mounts the folder (or file) from at the folder (or file) to as well: a bind mount of the
// same file system.
inline bool bind_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Runs body on such a thread, with the folder or file from mounted at to; answers why it
// could not ("" when it ran).
inline std::string with_bind_mount(const std::filesystem::path& from, const std::filesystem::path& to,
                                   const std::function<void()>& body) {
  std::string why_not;
  std::thread([&] {
    if (::unshare(CLONE_NEWNS) != 0) {
      why_not = std::string("no mount namespace of the test's own: ") + std::strerror(errno);
      return;
    }
    // Mounts made here must not reach the namespace this one was copied from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_not = std::string("mounts cannot be made private: ") + std::strerror(errno);
      return;
    }
    if (!bind_folder(from, to)) {
      why_not = std::string("no bind mount: ") + std::strerror(errno);
      return;
    }
    body();
  }).join();
  return why_not;
}

}  // namespace pelk::testing
