#include "util/free_name_rename.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace pelk {

std::optional<std::string> rename_to_free_name(int from_dir_fd, const char* name, int to_dir_fd,
                                               std::string_view prefix, unsigned& number) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string free_name = std::string(prefix) + std::to_string(number++);
    if (::renameat2(from_dir_fd, name, to_dir_fd, free_name.c_str(), RENAME_NOREPLACE) == 0) return free_name;
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

}  // namespace pelk
