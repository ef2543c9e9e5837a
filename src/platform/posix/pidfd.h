#pragma once
// Process file descriptors: they name one process for good, where its id may come to name
// another once it is reaped. Called through syscall(): the C library's header of this
// version declares them without C linkage. Both fail (ENOSYS) on kernels before 5.3.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pelk {

inline int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

inline int pidfd_signal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

}  // namespace pelk
