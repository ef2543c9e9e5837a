#pragma once
// How Windows runs a Node.js tool (npm, npx, ...): they are .cmd scripts, so through cmd.exe.
#include <string>
#include <vector>

namespace pelk::windows {

// cmd /C {args...}, each element one argument.
std::vector<std::string> cmd_command(const std::vector<std::string>& args);

}  // namespace pelk::windows
