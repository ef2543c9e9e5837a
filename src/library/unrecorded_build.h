#pragma once
// A new build's folder, removed again unless its record was written: a build that failed
// before it was recorded leaves the listing as it was, and its number free.
#include <filesystem>
#include <utility>

#include "util/tree_removal.h"

namespace pelk {

class UnrecordedBuild {
 public:
  explicit UnrecordedBuild(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~UnrecordedBuild() {
    if (!folder_.empty()) remove_tree(folder_);
  }
  UnrecordedBuild(const UnrecordedBuild&) = delete;
  UnrecordedBuild& operator=(const UnrecordedBuild&) = delete;
  // Its record is written: the folder is the build's.
  void keep() { folder_.clear(); }

 private:
  std::filesystem::path folder_;
};

}  // namespace pelk
