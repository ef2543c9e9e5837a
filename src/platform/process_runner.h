#pragma once
// Running a console program to its end while its output lines reach a callback as they come.
// No cancelling; a caller that only looks may give the program a time limit.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "util/kept_lines.h"
#include "util/result.h"

namespace pelk {

using LineCallback = std::function<void(const std::string& line)>;

// Runs command (its argv, and cwd/env when set) with standard input fed from stdin_text
// (the null device without one). Every line that is not blank reaches on_line, untrimmed,
// on the calling thread. Answers the exit code, or the system's text when the program
// cannot be started or waited for.
// With a time limit, the program's tree is stopped once the limit has passed, and the
// answer is kPastTimeLimit. Once the program itself has ended, what it left running is
// stopped too and only what its pipes already hold is still read: a leftover that keeps
// them open would otherwise hold the run. A run with a limit is a look (see bounded_runs.h):
// the program's quit ends it as its limit would, and after the quit it starts nothing and
// answers kPastTimeLimit.
Result<int> run_streaming(const ProcessOptions& command, const std::optional<std::string>& stdin_text,
                          const LineCallback& on_line,
                          std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// The error text of a run that its time limit ended.
inline constexpr const char* kPastTimeLimit = "The program did not finish within its time limit";

// One raw output line (LF included) as text: invalid UTF-8 replaced, NUL and U+FEFF
// removed, the line end dropped, and only the last redraw of a CR-redrawn line kept.
std::string clean_output_line(std::string_view bytes);

// Line callbacks for callers that collect output: the lines as they are, or trimmed, up to
// the bounds of the kept lines.
void collect_line(const std::string& line, KeptLines& lines);
void push_trimmed_line(const std::string& line, KeptLines& lines);
void keep_first_line(const std::string& line, std::string& first);

}  // namespace pelk
