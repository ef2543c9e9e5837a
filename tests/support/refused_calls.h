#pragma once
// Making the calling process's no-replace renames, links and locks fail as file systems
// without them answer (FAT, exFAT, NFS): a seccomp filter, so only for a forked child.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace pelk::testing {

// Each system call given fails with its error. True once the filter is in place.
inline bool refuse_system_calls(const std::vector<std::pair<long, int>>& refusals) {
  std::vector<sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (const auto& [call, error] : refusals) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// renameat2 fails with rename_error and links with link_error (0: allowed).
inline bool refuse_calls(int rename_error, int link_error) {
  std::vector<std::pair<long, int>> refusals;
  if (rename_error) refusals.emplace_back(SYS_renameat2, rename_error);
  if (link_error) {
#ifdef SYS_link
    refusals.emplace_back(SYS_link, link_error);
#endif
    refusals.emplace_back(SYS_linkat, link_error);
  }
  return refuse_system_calls(refusals);
}

// flock fails with error: ENOLCK where NFS has no lock service, EBADF where its emulation
// refuses a folder.
inline bool refuse_flock(int error) { return refuse_system_calls({{SYS_flock, error}}); }

}  // namespace pelk::testing
