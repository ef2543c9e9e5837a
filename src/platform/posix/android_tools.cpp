#include "platform/posix/android_tools.h"

namespace pelk::posix {

std::vector<std::string> eas_cli_command(const std::vector<std::string>& args) {
  std::vector<std::string> words{"npx", "--yes", "eas-cli@latest"};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

std::vector<std::string> gradle_wrapper_words() { return {"./gradlew", "--console=plain", "assembleRelease"}; }

}  // namespace pelk::posix
