#include "platform/process_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include "platform/pipe_lines.h"
#include "support/test_support.h"

namespace pelk {
namespace {

const bool kNoSigpipe = (ignore_sigpipe(), true);

ProcessOptions shell(const std::string& script) {
  ProcessOptions command;
  command.argv = {"/bin/sh", "-c", script};
  return command;
}

std::vector<std::string> lines_of(const std::string& script, const std::optional<std::string>& input = {}) {
  std::vector<std::string> lines;
  auto run = run_streaming(shell(script), input, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_TRUE(run.ok());
  return lines;
}

TEST(CleanOutputLine, Table) {
  struct Case {
    std::string raw, want;
  } cases[] = {
      {"abc\r\n", "abc"},
      {"10%\r20%\r\n", "20%"},
      {std::string("U\0b\0u\0\r\0\n", 9), "Ubu"},
      {std::string("\0x\0\r\0\n", 6), "x"},
      {"\xEF\xBB\xBF" "first\n", "first"},
      {"bad \xFF byte\n", "bad \xEF\xBF\xBD byte"},
      {" x \n", " x "},
      {"no newline", "no newline"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_output_line(c.raw), c.want) << c.raw;
}

TEST(RunStreaming, DeliversNonBlankLinesOfBothStreams) {
  auto lines = lines_of("echo one; echo '   '; printf '\\r\\n'; echo ' x ' >&2; printf 'last'");
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{" x ", "last", "one"}));
}

// Tool checks and WSL runs read through the same line assembler as build steps. The redraws
// (some 400 KiB) come to more than a piece holds, so only dropping them as they arrive leaves
// one line.
TEST(RunStreaming, OutputWithoutLineEndsComesInPiecesAndLastRedraws) {
  const std::size_t length = 2 * kMaxLineBytes + 12345;
  const int redraws = 60000;
  auto lines = lines_of("head -c " + std::to_string(length) +
                        " /dev/zero | tr '\\0' x; printf '\\n'; i=0; while [ $i -lt " + std::to_string(redraws) +
                        " ]; do printf '\\r%d%%' $i; i=$((i + 1)); done");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(kMaxLineBytes, 'x'));
  EXPECT_EQ(lines[1], std::string(kMaxLineBytes, 'x'));
  EXPECT_EQ(lines[2], std::string(12345, 'x'));
  EXPECT_EQ(lines[3], "59999%");
}

TEST(RunStreaming, FeedsStandardInputAndAnswersExitCode) {
  std::vector<std::string> lines;
  auto run = run_streaming(shell("read a; echo got $a; exit 3"), std::string("hello\n"),
                           [&](const std::string& l) { lines.push_back(l); });
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.value(), 3);
  EXPECT_EQ(lines, std::vector<std::string>{"got hello"});
}

TEST(RunStreaming, MissingProgramIsAnErrorText) {
  ProcessOptions command;
  command.argv = {"/nonexistent/program"};
  auto run = run_streaming(command, std::nullopt, [](const std::string&) {});
  ASSERT_FALSE(run.ok());
  EXPECT_NE(run.error().find("(os error 2)"), std::string::npos) << run.error();
}

// With a time limit the run ends with its program: a tree still running at the limit is
// stopped and the run answers kPastTimeLimit; a program that has ended answers what it
// printed, and what it left running (holding its outputs) is stopped.
TEST(RunStreaming, ATimeLimitEndsTheTreeAndAnEndedProgramIsNotWaitedFor) {
  testing::TempDir dir;
  auto ids = dir / "ids";
  const std::string note_child = "sleep 300 & echo $! > '" + ids.string() + "'; ";
  struct Case {
    std::string script;
    std::optional<int> exit_code;  // nothing: past the limit
    std::vector<std::string> lines;
  } cases[] = {
      {"echo before; " + note_child + "wait", std::nullopt, {"before"}},
      // The outputs closed, the program itself still running.
      {"echo before; exec >&- 2>&-; " + note_child + "wait", std::nullopt, {"before"}},
      {"echo quick; echo err >&2; exit 4", 4, {"quick", "err"}},
      {"echo quick; " + note_child + "exit 4", 4, {"quick"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::filesystem::remove(ids);
    std::vector<std::string> lines;
    auto run = run_streaming(
        shell(c.script), std::nullopt, [&](const std::string& l) { lines.push_back(l); },
        std::chrono::milliseconds(1000));
    if (c.exit_code) {
      ASSERT_TRUE(run.ok()) << run.error();
      EXPECT_EQ(run.value(), *c.exit_code);
    } else {
      ASSERT_FALSE(run.ok());
      EXPECT_EQ(run.error(), kPastTimeLimit);
    }
    std::sort(lines.begin(), lines.end(), std::greater<>());
    EXPECT_EQ(lines, c.lines);
    if (std::ifstream in{ids}; in) {
      pid_t child = 0;
      in >> child;
      ASSERT_GT(child, 0);
      EXPECT_TRUE(testing::process_ends(child));
    }
  }
}

TEST(LineCollectors, CollectTrimKeepFirst) {
  KeptLines all, trimmed;
  std::string first;
  for (std::string line : {" a ", " b "}) {
    collect_line(line, all);
    push_trimmed_line(line, trimmed);
    keep_first_line(line, first);
  }
  EXPECT_EQ(all.lines(), (std::vector<std::string>{" a ", " b "}));
  EXPECT_EQ(trimmed.lines(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(first, "a");
}

}  // namespace
}  // namespace pelk
