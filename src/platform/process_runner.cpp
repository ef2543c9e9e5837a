#include "platform/process_runner.h"

#include <thread>
#include <vector>

#include "platform/line_channel.h"
#include "platform/pipe_lines.h"
#include "platform/pipe_readers.h"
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
                          const LineCallback& on_line) {
  ProcessOptions options = command;
  options.stdin_mode = StdinMode::Null;
  options.stdin_text = stdin_text;
  options.stdout_mode = OutputMode::Pipe;
  options.stderr_mode = OutputMode::Pipe;
  auto spawned = spawn_process(options);
  if (!spawned) return std::move(spawned).take_error();
  Process& child = spawned.value();

  LineChannel channel(2);
  auto started = start_pipe_readers(child, channel, [&channel](UniqueFd fd) {
    read_lf_lines(std::move(fd), channel, append_clean_output_line);
  });
  if (!started) return fail("Could not start an output reader: " + started.error());
  std::vector<std::thread> readers = std::move(started).value();

  LineBatch lines;
  std::string line;
  while (channel.receive(lines) == LineChannel::Received::Lines) {
    for (std::string_view text : lines) {
      if (trim_whitespace(text).empty()) continue;
      line.assign(text);
      on_line(line);
    }
  }
  for (auto& t : readers) t.join();
  return child.wait();
}

}  // namespace pelk
