#include "util/kept_lines.h"

#include <gtest/gtest.h>

namespace pelk {
namespace {

// Whatever the lines are like, the list holds the front of them up to one bound or the other.
TEST(KeptLines, StopsAtEitherBound) {
  struct Case {
    const char* what;
    std::string line;
    std::size_t count, want;
  } cases[] = {
      {"a few lines", "text", 3, 3},
      {"empty lines", "", 3 * KeptLines::kMaxLines, KeptLines::kMaxLines},
      {"short lines", "x", 2 * KeptLines::kMaxLines, KeptLines::kMaxLines},
      {"long lines", std::string(256 * 1024, 'x'), 40, 4},
      {"a line that passes the byte bound is the last", std::string(KeptLines::kMaxBytes - 1, 'x'), 5, 2},
  };
  for (const auto& c : cases) {
    KeptLines kept;
    for (std::size_t i = 0; i < c.count; ++i) kept.add(c.line);
    EXPECT_EQ(kept.lines().size(), c.want) << c.what;
  }
}

TEST(KeptLines, TakeHandsOverTheLines) {
  KeptLines kept;
  kept.add(" a ");
  kept.add("");
  EXPECT_EQ(std::move(kept).take(), (std::vector<std::string>{" a ", ""}));
}

}  // namespace
}  // namespace pelk
