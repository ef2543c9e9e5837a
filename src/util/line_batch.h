#pragma once
// Lines kept as one text and the end of each: filling and emptying a batch allocates
// nothing once its buffers have grown, and the buffers go back and forth between threads.
// A line may carry a mark beside its text, never in it: whatever bytes a line holds, they
// are its text.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace pelk {

class LineBatch {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator() = default;
    Iterator(const LineBatch* batch, std::size_t index) : batch_(batch), index_(index) {}
    std::string_view operator*() const { return (*batch_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++index_;
      return old;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const LineBatch* batch_ = nullptr;
    std::size_t index_ = 0;
  };

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_.data() + start, ends_[i] - start);
  }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, ends_.size()}; }

  // Text appended here after the last line's end becomes the next line at end_line().
  std::string& text() { return text_; }
  // The bytes of all lines together.
  std::size_t text_size() const { return text_.size(); }
  void end_line(bool marked = false) {
    if (marked) marked_.push_back(ends_.size());
    ends_.push_back(text_.size());
  }
  void push_back(std::string_view line, bool marked = false) {
    text_.append(line);
    end_line(marked);
  }

  // Whether any line, or line i, carries the mark.
  bool any_marked() const { return !marked_.empty(); }
  bool marked(std::size_t i) const { return std::binary_search(marked_.begin(), marked_.end(), i); }

  // Adds every line of other after these.
  void append(const LineBatch& other) {
    std::size_t base = text_.size();
    std::size_t first = ends_.size();
    text_.append(other.text_);
    for (std::size_t end : other.ends_) ends_.push_back(base + end);
    for (std::size_t i : other.marked_) marked_.push_back(first + i);
  }

  // Keeps the buffers for the next use.
  void clear() {
    text_.clear();
    ends_.clear();
    marked_.clear();
  }
  void swap(LineBatch& other) noexcept {
    text_.swap(other.text_);
    ends_.swap(other.ends_);
    marked_.swap(other.marked_);
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
  std::vector<std::size_t> marked_;  // the numbers of the marked lines, in order
};

}  // namespace pelk
