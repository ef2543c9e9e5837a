#pragma once
// Creates folders and files below one target folder through directory handles, never through
// joined path strings, and never follows a link: nothing can be written outside the target,
// even when something else has put links into it.
#include <string>
#include <vector>

#include "util/result.h"
#include "util/unique_fd.h"

namespace pelk::zip {

class OutputFolder {
 public:
  // Creates the target folder when it is missing.
  static Result<OutputFolder> open(const std::string& path);

  // Creates the folder at `components` below the target with any missing parents.
  Status make_folder(const std::vector<std::string>& components);
  // Creates or truncates the file at `components`, making its parents, and answers it open
  // for writing.
  Result<UniqueFd> create_file(const std::vector<std::string>& components);

 private:
  explicit OutputFolder(UniqueFd root) : root_(std::move(root)) {}
  // A descriptor of the folder made of the first `count` components, kept for the next
  // call: entries of one folder usually follow each other. The folder keeps owning it.
  Result<int> folder(const std::vector<std::string>& components, size_t count);

  UniqueFd root_;
  std::vector<std::string> cached_path_;
  UniqueFd cached_fd_;
};

}  // namespace pelk::zip
