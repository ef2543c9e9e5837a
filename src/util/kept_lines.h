#pragma once
// The front of a child's output kept as lines, for a look once it has ended. A tool may print
// without end, in long lines or in empty ones: the list stops at a bound on its bytes and at
// one on its lines (an empty line costs no bytes, but still a place in the list).
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "util/text.h"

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

// The last few lines of a child's output, each cut to a bound: for a sentence that shows why a
// run failed. However much it prints, count lines of at most max_bytes bytes are held.
class LastLines {
 public:
  LastLines(std::size_t count, std::size_t max_bytes) : count_(count), max_bytes_(max_bytes) {}

  void add(std::string_view line) {
    if (count_ == 0) return;
    if (lines_.size() == count_) lines_.pop_front();
    std::string kept;
    if (!append_lossy_utf8_within(kept, line, max_bytes_)) kept += "...";
    lines_.push_back(std::move(kept));
  }

  std::vector<std::string> lines() const { return {lines_.begin(), lines_.end()}; }

 private:
  std::size_t count_, max_bytes_;
  std::deque<std::string> lines_;
};

}  // namespace pelk
