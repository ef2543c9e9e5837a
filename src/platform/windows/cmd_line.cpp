#include "platform/windows/cmd_line.h"

namespace pelk::windows {

std::vector<std::string> cmd_command(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"cmd", "/C"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace pelk::windows
