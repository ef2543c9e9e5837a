#pragma once
// Creates folders and files below one target folder through directory handles, never through
// joined path strings, and never follows a link: nothing can be written outside the target,
// even when something else has put links into it.
#include <string>
#include <vector>

#include "util/result.h"

namespace pelk::zip {

class OutputFolder {
 public:
  // Creates the target folder when it is missing.
  static Result<OutputFolder> open(const std::string& path);
  ~OutputFolder();
  OutputFolder(OutputFolder&& other) noexcept;
  OutputFolder& operator=(OutputFolder&&) = delete;
  OutputFolder(const OutputFolder&) = delete;

  // Creates the folder at `components` below the target with any missing parents.
  Status make_folder(const std::vector<std::string>& components);
  // Creates or truncates the file at `components`, making its parents, and answers an open
  // descriptor that the caller closes.
  Result<int> create_file(const std::vector<std::string>& components);

 private:
  explicit OutputFolder(int root) : root_(root) {}
  // A descriptor of the folder made of the first `count` components, kept for the next
  // call: entries of one folder usually follow each other.
  Result<int> folder(const std::vector<std::string>& components, size_t count);

  int root_ = -1;
  std::vector<std::string> cached_path_;
  int cached_fd_ = -1;
};

}  // namespace pelk::zip
