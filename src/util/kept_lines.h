#pragma once
// The front of a child's output kept as lines, for a look once it has ended. A tool may print
// without end, in long lines or in empty ones: the list stops at a bound on its bytes and at
// one on its lines (an empty line costs no bytes, but still a place in the list).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelk {

class KeptLines {
 public:
  // Far more than the front of any run that is looked at afterwards.
  static constexpr std::size_t kMaxBytes = 1024 * 1024;
  static constexpr std::size_t kMaxLines = 16384;

  // Keeps line while fewer than kMaxLines lines of fewer than kMaxBytes bytes are kept; every
  // line after that is dropped.
  void add(std::string_view line) {
    if (bytes_ >= kMaxBytes || lines_.size() >= kMaxLines) return;
    bytes_ += line.size();
    lines_.emplace_back(line);
  }

  const std::vector<std::string>& lines() const { return lines_; }
  std::vector<std::string> take() && { return std::move(lines_); }

 private:
  std::vector<std::string> lines_;
  std::size_t bytes_ = 0;
};

}  // namespace pelk
