#include "platform/windows/command_line.h"

namespace pelk::windows {

void append_quoted_argument(std::string& line, std::string_view arg, bool force_quotes) {
  bool quote = force_quotes || arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
  if (quote) line += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') line.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    line += c;
  }
  if (quote) {
    line.append(backslashes, '\\');
    line += '"';
  }
}

std::string command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i) line += ' ';
    append_quoted_argument(line, argv[i], i == 0);
  }
  return line;
}

std::string raw_command_line(std::string_view program, std::string_view raw_argument) {
  std::string line;
  append_quoted_argument(line, program, true);
  line += ' ';
  line += raw_argument;
  return line;
}

}  // namespace pelk::windows
