#pragma once
// Windows command lines: how a program and its arguments become the one text CreateProcess
// receives. Programs read it back with the usual rules (backslashes and double quotes).
#include <string>
#include <string_view>
#include <vector>

namespace pelk::windows {

// One argument as the usual rules quote it: in double quotes when it is empty or holds a
// blank or a tab; backslashes before a quote doubled, the quote escaped.
void append_quoted_argument(std::string& line, std::string_view arg, bool force_quotes = false);
// The program name (always quoted) and the ordinary arguments.
std::string command_line(const std::vector<std::string>& argv);
// The program name (quoted), one space and the argument exactly as given: for programs
// such as Explorer that parse their command line themselves.
std::string raw_command_line(std::string_view program, std::string_view raw_argument);

}  // namespace pelk::windows
