#include "platform/windows/explorer.h"

#include "platform/start_detached.h"
#include "platform/windows/command_line.h"
#include "util/text.h"

namespace pelk::windows {

namespace {

constexpr const char* kExplorer = "explorer.exe";
constexpr const char* kNotepad = "notepad.exe";

Status start_plainly(std::vector<std::string> argv) {
  ProcessOptions options;
  options.argv = std::move(argv);
  options.stdin_mode = StdinMode::Inherit;
  options.stdout_mode = OutputMode::Inherit;
  options.stderr_mode = OutputMode::Inherit;
  return start_detached(options);
}

}  // namespace

std::string explorer_argument(const std::string& path_text, bool select) {
  std::string quoted = "\"" + path_text + "\"";
  return select ? "/select," + quoted : quoted;
}

std::string explorer_command_line(const std::string& raw_argument) {
  return raw_command_line(kExplorer, raw_argument);
}

std::string notepad_command_line(const std::filesystem::path& file) {
  return command_line({kNotepad, path_text(file)});
}

Status start_explorer(const std::string& raw_argument) { return start_plainly({kExplorer, raw_argument}); }

Status open_location(const std::filesystem::path& path) {
  return start_explorer(explorer_argument(path_text(path), false));
}

Status show_file_in_folder(const std::filesystem::path& file) {
  return start_explorer(explorer_argument(path_text(file), true));
}

Status open_address(const std::string& address) { return start_explorer(explorer_argument(address, false)); }

Status open_text_file(const std::filesystem::path& file) { return start_plainly({kNotepad, path_text(file)}); }

}  // namespace pelk::windows
