#include "platform/windows/android_tools.h"

#include "platform/windows/cmd_line.h"

namespace pelk::windows {

std::vector<std::string> eas_cli_command(const std::vector<std::string>& args) {
  std::vector<std::string> words{"npx", "--yes", "eas-cli@latest"};
  words.insert(words.end(), args.begin(), args.end());
  return cmd_command(words);
}

std::vector<std::string> gradle_wrapper_words() { return {"gradlew.bat", "--console=plain", "assembleRelease"}; }

}  // namespace pelk::windows
