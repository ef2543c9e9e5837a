#include "platform/process_runner.h"

#include <thread>
#include <vector>

#include "platform/bounded_runs.h"
#include "platform/line_channel.h"
#include "platform/pipe_lines.h"
#include "platform/pipe_readers.h"
#include "platform/process_tree.h"
#include "util/text.h"

namespace pelk {

namespace {

void append_clean_output_line(std::string_view bytes, std::string& out) {
  if (append_plain_line(bytes, out)) return;
  std::size_t from = out.size();
  append_lossy_utf8(out, bytes);
  // wsl.exe writes UTF-16: its high bytes are NULs, and the NUL after an LF starts the next
  // line, so they go before the line end is looked at.
  erase_char(out, '\0', from);
  for (auto bom = out.find("\xEF\xBB\xBF", from); bom != std::string::npos; bom = out.find("\xEF\xBB\xBF", bom))
    out.erase(bom, 3);
  keep_final_redraw(out, from);
}

}  // namespace

std::string clean_output_line(std::string_view bytes) {
  std::string text;
  append_clean_output_line(bytes, text);
  return text;
}

void collect_line(const std::string& line, KeptLines& lines) { lines.add(line); }

void push_trimmed_line(const std::string& line, KeptLines& lines) { lines.add(trim_whitespace(line)); }

void keep_first_line(const std::string& line, std::string& first) {
  if (first.empty()) first = std::string(trim_whitespace(line));
}

Result<int> run_streaming(const ProcessOptions& command, const std::optional<std::string>& stdin_text,
                          const LineCallback& on_line, std::optional<std::chrono::milliseconds> time_limit) {
  ProcessOptions options = command;
  options.stdin_mode = StdinMode::Null;
  options.stdin_text = stdin_text;
  options.stdout_mode = OutputMode::Pipe;
  options.stderr_mode = OutputMode::Pipe;
  // A tree that may have to be stopped gets a group and a mark, so that all of it is found.
  std::optional<BoundedRun> bounded;
  if (time_limit) {
    options.own_process_group = true;
    options.mark_descendants = true;
    bounded.emplace();
    if (bounded->stopped()) return fail(kPastTimeLimit);
  }
  const auto deadline = std::chrono::steady_clock::now() + time_limit.value_or(std::chrono::milliseconds(0));
  auto spawned = spawn_process(options);
  if (!spawned) return std::move(spawned).take_error();
  Process& child = spawned.value();

  LineChannel channel(2);
  // Only a run with a limit may stop reading before its pipes end.
  std::optional<ReadStop> stop_reading;
  if (time_limit) stop_reading.emplace();
  const ReadStop* stop = stop_reading ? &*stop_reading : nullptr;
  auto started = start_pipe_readers(child, channel, [&channel, stop](UniqueFd fd) {
    read_lf_lines(std::move(fd), channel, append_clean_output_line, stop);
  });
  if (!started) return fail("Could not start an output reader: " + started.error());
  std::vector<std::thread> readers = std::move(started).value();

  // Without a limit the lines are waited for as long as they come; with one, the program's
  // end and the limit are looked at this often.
  constexpr std::chrono::milliseconds kLookAtEnd{20};
  bool timed_out = false;
  LineBatch lines;
  std::string line;
  while (true) {
    auto received = channel.receive(lines, time_limit ? kLookAtEnd : std::chrono::milliseconds(0));
    if (received == LineChannel::Received::Closed) break;
    for (std::string_view text : lines) {
      if (trim_whitespace(text).empty()) continue;
      line.assign(text);
      on_line(line);
    }
    if (!stop_reading || (stop_reading->triggered() && !stop_reading->takes_rest())) continue;
    if (std::chrono::steady_clock::now() >= deadline || bounded->stopped()) {
      // Also ends taking the rest: a process outside the tree may print for ever.
      if (!stop_reading->triggered()) {
        kill_process_tree(child.pid());
        timed_out = true;
      }
      stop_reading->trigger();
    } else if (!stop_reading->triggered() && child.has_ended()) {
      // Its leftovers stop first, so that all they printed is in the pipes.
      kill_process_tree(child.pid());
      stop_reading->take_rest();
    }
  }
  for (auto& t : readers) t.join();
  // A program that closed its outputs may still run: the limit holds for its end too, and
  // what it leaves running is stopped.
  if (time_limit && !timed_out) {
    timed_out = !child.ends_by(deadline, bounded->quit_fd());
    kill_process_tree(child.pid());
  }
  auto code = child.wait();
  if (timed_out) return fail(kPastTimeLimit);
  return code;
}

}  // namespace pelk
