#pragma once
// A tree of folders deeper than a path can name at once, made through descriptors: top, and
// levels folders "d" nested below it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "util/unique_fd.h"

namespace pelk::testing {

// With a file "file.txt" in each folder whose depth (1 for top/d) is in file_depths. False
// when the system refused.
inline bool make_deep_tree(const std::filesystem::path& top, int levels, const std::vector<int>& file_depths) {
  std::filesystem::create_directories(top);
  UniqueFd fd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int depth = 1; fd && depth <= levels; ++depth) {
    if (::mkdirat(fd.get(), "d", 0755) != 0) return false;
    fd.reset(::openat(fd.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd && std::find(file_depths.begin(), file_depths.end(), depth) != file_depths.end() &&
        !UniqueFd(::openat(fd.get(), "file.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644)))
      return false;
  }
  return fd.valid();
}

// The path of the folder at depth below top, relative to it: "d/d/…/d".
inline std::string deep_folder(int depth) {
  std::string path;
  for (int i = 0; i < depth; ++i) path += i ? "/d" : "d";
  return path;
}

}  // namespace pelk::testing
