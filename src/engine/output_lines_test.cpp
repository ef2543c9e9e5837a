#include "engine/output_lines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "platform/pipe_lines.h"
#include "util/text.h"

namespace pelk::engine {
namespace {

TEST(StripAnsi, Table) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"\x1b[32mgreen\x1b[0m", "green"},
      {"plain", "plain"},
      {"end\x1b", "end"},
      {"\x1b" "Xab", "ab"},
      {"\x1b[1;2", ""},
      {"a\x1b[?25lb", "ab"},
      {"\x1b\xC3\xA9x", "x"},  // the character after ESC is dropped whole, even when not ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(strip_ansi(c.in), c.want) << c.in;
}

TEST(CleanStepLine, Table) {
  struct Case {
    std::string raw, want;
  } cases[] = {
      {"abc\r\n", "abc"},
      {"old\rnew\n", "new"},
      {"\n", ""},
      {"\x1b[31merror\x1b[0m\n", "error"},
      {"bad\xFF\n", "bad\xEF\xBF\xBD"},
      // wsl.exe's UTF-16: the NULs go before the carriage returns are looked at.
      {std::string("o\0k\0\r\0\n", 7), "ok"},
      {std::string("\0n\0e\0x\0t\0\r\0\n", 13), "next"},
      {"a\x1b[1mb\rc\x1b[0md\n", "cd"},
      // The redraw is cut before escape sequences are looked at.
      {"x\x1b[3\rmy\n", "my"},
      {"\x1b[32m\xC3\xA9t\xC3\xA9\x1b[0m\r\n", "\xC3\xA9t\xC3\xA9"},
      {"old\xFF\rnew\xFF\n", "new\xEF\xBF\xBD"},
      {"\xE2\x82\rok\n", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_step_line(c.raw), c.want);
}

// Lines are cleaned in the cheapest order their bytes allow; whatever the mix, the result is
// the text's own cleaning: UTF-8 repaired, NULs dropped, the line end dropped, the text after
// the last CR, escape sequences removed.
TEST(CleanStepLine, AnyMixOfBytesCleansAsTheRulesSay) {
  auto by_the_rules = [](const std::string& raw) {
    std::string text = lossy_utf8(raw);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (auto cr = text.rfind('\r'); cr != std::string::npos) text.erase(0, cr + 1);
    return strip_ansi(text);
  };
  const std::vector<std::string> pieces = {"a", "bc", "\x1b", "[", "m", "1;", "\r", "\0", "\xC3\xA9", "\xC3", "\xFF",
                                           "\xE2\x82", "xyzxyzxyz", "?", "~", "\xF0\x9F\x98\x80"};
  std::mt19937 random(15);
  for (int n = 0; n < 20000; ++n) {
    std::string raw;
    for (int k = random() % 12; k > 0; --k) raw += pieces[random() % pieces.size()];
    if (random() % 2) raw += "\n";
    ASSERT_EQ(clean_step_line(raw), by_the_rules(raw)) << testing::PrintToString(raw);
  }
}

// Plain lines are recognised a word at a time: a byte that needs cleaning must be seen
// wherever it sits.
TEST(CleanStepLine, SpecialByteAnywhereInTheLine) {
  const std::string base = "abcdefghijklmnopqrst";
  for (std::size_t at = 0; at < base.size(); ++at) {
    auto with = [&](char c) { return base.substr(0, at) + c + base.substr(at) + "\n"; };
    std::string without_next = base;
    without_next.erase(at, 1);
    EXPECT_EQ(clean_step_line(with('\0')), base) << at;
    EXPECT_EQ(clean_step_line(with('\r')), base.substr(at)) << at;
    EXPECT_EQ(clean_step_line(with('\x1b')), without_next) << at;
    EXPECT_EQ(clean_step_line(with('\xFF')), base.substr(0, at) + "\xEF\xBF\xBD" + base.substr(at)) << at;
  }
}

// What the mark on a progress-only line shows as in these tests.
const std::string kMarkShown = "<progress only>";

// The lines the reader sends for bytes, a marked line with kMarkShown in front.
std::vector<std::string> lines_from_pipe(const std::string& bytes, bool image_maker) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  UniqueFd read_end(fds[0]);
  std::thread writer([&bytes, write_end = UniqueFd(fds[1])] {
    (void)!::write(write_end.get(), bytes.data(), bytes.size());
  });
  LineChannel channel(1);
  // The channel holds only so much: the lines are taken while the reader reads.
  std::thread reader([&channel, &image_maker, fd = std::move(read_end)]() mutable {
    read_pipe_lines(std::move(fd), channel, image_maker);
  });
  std::vector<std::string> all;
  LineBatch batch;
  while (channel.receive(batch) == LineChannel::Received::Lines)
    for (std::size_t i = 0; i < batch.size(); ++i) all.push_back((batch.marked(i) ? kMarkShown : "") + std::string(batch[i]));
  reader.join();
  writer.join();
  return all;
}

TEST(ReadPipeLines, NormalMode) {
  EXPECT_EQ(lines_from_pipe("one\r\n\ntwo\rthree\nlast", false),
            (std::vector<std::string>{"one", "", "three", "last"}));
  EXPECT_EQ(lines_from_pipe("\x01" "error: disk full\n", false), std::vector<std::string>{"\x01" "error: disk full"});
  std::string long_line(20000, 'x');
  EXPECT_EQ(lines_from_pipe(long_line + "\n", false), std::vector<std::string>{long_line});
}

// More than one read's worth: lines cross the read boundaries, and a line needing repair
// sits among plain ones in the same batch text.
TEST(ReadPipeLines, LinesAcrossReadsKeepTheirText) {
  std::string bytes;
  std::vector<std::string> want;
  for (int i = 0; i < 12000; ++i) {
    std::string text = "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), '.');
    if (i % 1000 == 3) {
      bytes += "old\r\x1b[1m" + text + "\x1b[0m\n";
    } else {
      bytes += text + "\n";
    }
    want.push_back(text);
  }
  std::string longer(3 * 64 * 1024, 'y');
  bytes += longer + "\r\n";
  want.push_back(longer);
  EXPECT_EQ(lines_from_pipe(bytes, false), want);
}

// Output without line ends keeps memory flat: a line past the bound goes on in pieces, and
// of a bar redrawn with CRs only the last redraw is left.
TEST(ReadPipeLines, OutputWithoutLineEnds) {
  std::string unended(2 * kMaxLineBytes + 100, 'x');
  std::string piece(kMaxLineBytes, 'x');
  std::vector<std::string> pieces = {piece, piece, std::string(100, 'x')};
  EXPECT_EQ(lines_from_pipe(unended, false), pieces);
  EXPECT_EQ(lines_from_pipe(unended + "\r\n", false), pieces);
  EXPECT_EQ(lines_from_pipe(unended, true), pieces);

  std::string redrawn;
  while (redrawn.size() < 3 * kMaxLineBytes) redrawn += "\r\x1b[32m[#####.....]\x1b[0m 50% reify: package";
  EXPECT_EQ(lines_from_pipe(redrawn + "\rdone", false), std::vector<std::string>{"done"});
  EXPECT_EQ(lines_from_pipe(redrawn + "\rdone\r\n", false), std::vector<std::string>{"done"});
}

TEST(ReadPipeLines, ImageMakerMode) {
  const std::string& p = kMarkShown;
  struct Case {
    std::string bytes;
    std::vector<std::string> want;
  } cases[] = {
      {"10%\r50%\r100%\n", {p + "10%", p + "50%", "100%"}},
      {"50%\r\n", {p + "50%", "50%"}},
      {"tail without end", {"tail without end"}},
      {"a\r\r\n\n", {p + "a", "a"}},
      {"pending\r", {p + "pending"}},
      {"x\r   \r\n", {p + "x", "x"}},
      {"  ", {"  "}},
      // A byte the child printed is its text, whatever it is.
      {"\x01" "error: disk full\n\x01" "50%\r\n", {"\x01" "error: disk full", p + "\x01" "50%", "\x01" "50%"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_from_pipe(c.bytes, true), c.want) << c.bytes;
}

}  // namespace
}  // namespace pelk::engine
