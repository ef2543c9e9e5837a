#include "platform/pipe_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/process_runner.h"

namespace pelk {
namespace {

void clean_as_output_line(std::string_view raw, std::string& out) { out += clean_output_line(raw); }

// The lines of bytes given to an assembler in pieces of the sizes in chunks (the rest at once).
std::vector<std::string> assembled(const std::string& bytes, std::size_t max_line,
                                   const std::vector<std::size_t>& chunks = {}) {
  LineAssembler lines(clean_as_output_line, max_line);
  LineBatch batch;
  std::string_view rest(bytes);
  for (std::size_t size : chunks) {
    size = std::min(size, rest.size());
    lines.add(rest.substr(0, size), batch);
    rest.remove_prefix(size);
  }
  lines.add(rest, batch);
  lines.finish(batch);
  return {batch.begin(), batch.end()};
}

using Lines = std::vector<std::string>;

TEST(LineAssembler, LongLinesGoOnInPiecesOfTheBound) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines want;
  } cases[] = {
      {"one past the bound", "abcdefghi\n", {"abcdefgh", "i"}},
      {"exactly the bound", "abcdefgh\nx\n", {"abcdefgh", "x"}},
      {"twice the bound", "abcdefghijklmnop\n", {"abcdefgh", "ijklmnop"}},
      {"line end after the bound makes no empty piece", "abcdefgh\r\nx\n", {"abcdefgh", "x"}},
      {"without any line end", "abcdefghijklmnopq", {"abcdefgh", "ijklmnop", "q"}},
      {"a character is not split", "abcdefg\xC3\xA9xyz\n", {"abcdefg", "\xC3\xA9xyz"}},
      {"redrawn text never counts", "0123\r4567\r89ab\rshort\n", {"short"}},
      {"an empty line stays", "\n\nabc\n", {"", "", "abc"}},
  };
  for (const auto& c : cases) EXPECT_EQ(assembled(c.bytes, 8), c.want) << c.name;
}

// A bar redrawn with CRs only: what a CR ends never gathers, so the line never reaches the
// bound, and only the last redraw is left when the output ends.
TEST(LineAssembler, RedrawnProgressKeepsOnlyTheLastText) {
  std::string bytes;
  for (int i = 0; i <= 100000; ++i) bytes += "\r[####....] " + std::to_string(i % 101) + "%";
  bytes += "\rdone";
  for (std::size_t chunk : {1, 7, 4096}) {
    EXPECT_EQ(assembled(bytes, 32, std::vector<std::size_t>(bytes.size() / chunk, chunk)), Lines{"done"}) << chunk;
  }
  // A CR at the end of what came so far ends nothing until the next byte shows whether it
  // ends the line.
  EXPECT_EQ(assembled("50%\r\r", 32, {4}), Lines{"50%"});
  EXPECT_EQ(assembled("50%\r\r\n", 32, {4, 1}), Lines{"50%"});
  EXPECT_EQ(assembled("50%\r\r60%\n", 32, {4, 1}), Lines{"60%"});
}

// Below the bound, lines are exactly the cleaning of each whole line, however the bytes are
// split: dropping redrawn text early changes nothing, also where NULs, byte-order marks,
// broken characters and CRs at the end of a piece are around the CRs.
TEST(LineAssembler, SameLinesAsCleaningEachWholeLine) {
  const std::vector<std::string> pieces = {"a", "bc", "\r", "\r", "\n", std::string(1, '\0'), "\xEF\xBB\xBF", "\xEF",
                                           "\xBB", "\xC3\xA9", "\xC3", "\xFF", "\x1b[1m", " ", "xyz"};
  std::mt19937 random(21);
  for (int n = 0; n < 5000; ++n) {
    std::string bytes;
    for (int k = random() % 24; k > 0; --k) bytes += pieces[random() % pieces.size()];
    Lines whole;
    for (std::size_t start = 0; start < bytes.size();) {
      std::size_t end = std::min(bytes.find('\n', start), bytes.size() - 1) + 1;
      whole.push_back(clean_output_line(std::string_view(bytes).substr(start, end - start)));
      start = end;
    }
    std::vector<std::size_t> chunks;
    for (std::size_t total = 0; total < bytes.size(); total += chunks.back()) chunks.push_back(1 + random() % 5);
    ASSERT_EQ(assembled(bytes, kMaxLineBytes, chunks), whole) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace pelk
