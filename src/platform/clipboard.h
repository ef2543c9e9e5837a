#pragma once
// The desktop clipboard, owned by whoever runs the window. Without a window there is none.
#include <string>
#include <vector>

#include "util/result.h"

namespace pelk {

struct ClipboardFiles {
  bool cut = false;
  std::vector<std::string> files;  // absolute paths
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Each call may come from any thread and blocks until the clipboard has answered.
  virtual Status set_files(const std::vector<std::string>& paths, bool cut) = 0;
  virtual Result<ClipboardFiles> read_files() = 0;
  virtual Status set_text(const std::string& text) = 0;
};

}  // namespace pelk
