#pragma once
// The Windows clipboard through PowerShell: short scripts run from the temporary folder with
// Windows Forms in a single-threaded apartment. Data goes in only through environment
// variables and comes back only on standard output, so no path or text is spliced into a
// script.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clipboard.h"
#include "util/result.h"

namespace pelk::windows {

extern const std::string_view copy_files_script;
extern const std::string_view read_clipboard_script;
extern const std::string_view set_text_script;

// The script file of run n: <temp>\pelkb-clip-<pid>-<n>.ps1.
std::string clipboard_script_name(unsigned long pid, std::uint32_t n);
std::vector<std::string> powershell_arguments(const std::string& script_path);

// Writes the script, runs it with the pairs added to the environment, deletes it, and
// answers its trimmed standard output.
Result<std::string> run_clipboard_script(std::string_view script,
                                         const std::vector<std::pair<std::string, std::string>>& env);

// What the read script printed: {cut, files} (or [cut, files]) as the clipboard content.
Result<ClipboardFiles> parse_clipboard_output(std::string_view output);

class PowerShellClipboard final : public Clipboard {
 public:
  Status set_files(const std::vector<std::string>& paths, bool cut) override;
  Result<ClipboardFiles> read_files() override;
  Status set_text(const std::string& text) override;
};

}  // namespace pelk::windows
