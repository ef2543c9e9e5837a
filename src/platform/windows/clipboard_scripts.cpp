#include "platform/windows/clipboard_scripts.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>

#include "platform/known_folders.h"
#include "platform/process.h"
#include "util/json.h"
#include "util/json_record.h"
#include "util/os_error.h"
#include "util/text.h"

namespace pelk::windows {

const std::string_view copy_files_script =
    "\n"
    "Add-Type -AssemblyName System.Windows.Forms\n"
    "$paths = @($env:PB_PATHS | ConvertFrom-Json)\n"
    "$c = New-Object System.Collections.Specialized.StringCollection\n"
    "foreach ($p in $paths) { [void]$c.Add([string]$p) }\n"
    "$d = New-Object System.Windows.Forms.DataObject\n"
    "$d.SetFileDropList($c)\n"
    "$effect = 5\n"
    "if ($env:PB_CUT -eq '1') { $effect = 2 }\n"
    "$ms = New-Object System.IO.MemoryStream\n"
    "$ms.Write([BitConverter]::GetBytes([int]$effect), 0, 4)\n"
    "$d.SetData('Preferred DropEffect', $ms)\n"
    "[System.Windows.Forms.Clipboard]::SetDataObject($d, $true)\n";

const std::string_view read_clipboard_script =
    "\n"
    "Add-Type -AssemblyName System.Windows.Forms\n"
    "$d = [System.Windows.Forms.Clipboard]::GetDataObject()\n"
    "$files = @()\n"
    "$cut = $false\n"
    "if ($d -ne $null -and $d.GetDataPresent([System.Windows.Forms.DataFormats]::FileDrop)) {\n"
    "  $files = @($d.GetData([System.Windows.Forms.DataFormats]::FileDrop))\n"
    "  if ($d.GetDataPresent('Preferred DropEffect')) {\n"
    "    $s = $d.GetData('Preferred DropEffect')\n"
    "    $b = New-Object byte[] 4\n"
    "    [void]$s.Read($b, 0, 4)\n"
    "    if (([BitConverter]::ToInt32($b, 0) -band 2) -eq 2) { $cut = $true }\n"
    "  }\n"
    "}\n"
    "ConvertTo-Json -Compress -InputObject @{ cut = $cut; files = @($files) }\n";

const std::string_view set_text_script =
    "\n"
    "Add-Type -AssemblyName System.Windows.Forms\n"
    "[System.Windows.Forms.Clipboard]::SetText($env:PB_TEXT)\n";

namespace {

constexpr const char* kPowerShell = "powershell.exe";

std::atomic<std::uint32_t> script_counter{0};

Status write_script(const std::filesystem::path& path, std::string_view script) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(last_os_error_text());
  while (!script.empty()) {
    ssize_t n = ::write(fd, script.data(), script.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return fail(os_error_text(code));
    }
    script.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return fail(last_os_error_text());
  return {};
}

std::string trimmed_text(const std::string& bytes) { return std::string(trim_whitespace(lossy_utf8(bytes))); }

// Where in the output a record error is noticed: just after the end of the value.
std::string position_after_value(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == '\t'))
    --end;
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

std::string clipboard_script_name(unsigned long pid, std::uint32_t n) {
  return "pelkb-clip-" + std::to_string(pid) + "-" + std::to_string(n) + ".ps1";
}

std::vector<std::string> powershell_arguments(const std::string& script_path) {
  return {kPowerShell, "-NoProfile", "-STA", "-ExecutionPolicy", "Bypass", "-File", script_path};
}

Result<std::string> run_clipboard_script(std::string_view script,
                                         const std::vector<std::pair<std::string, std::string>>& env) {
  std::uint32_t n = script_counter.fetch_add(1, std::memory_order_seq_cst);
  std::filesystem::path path = temp_folder() / clipboard_script_name(static_cast<unsigned long>(::getpid()), n);
  if (auto written = write_script(path, script); !written) return std::move(written).take_error();
  ProcessOptions options;
  options.argv = powershell_arguments(path_text(path));
  options.env = env;
  options.stdin_mode = StdinMode::Null;
  auto run = run_and_capture(options);
  ::unlink(path.c_str());
  if (!run) return fail("Could not start PowerShell: " + run.error());
  if (run->exit_code != 0) return fail("Clipboard failed: " + trimmed_text(run->err));
  return trimmed_text(run->out);
}

Result<ClipboardFiles> parse_clipboard_output(std::string_view output) {
  const std::string prefix = "Could not read the clipboard: ";
  auto value = json::parse(output);
  if (!value) return fail(prefix + value.error());
  bool cut = false;
  json::Value files;
  json::RecordReader reader("struct Raw");
  reader.field("cut", cut).required().field("files", [&files](const json::Value& v) -> Status {
    files = v;
    return {};
  });
  reader.required();
  if (value->is_array() && value->as_array().size() < 2) {
    std::size_t n = value->as_array().size();
    return fail(prefix + "invalid length " + std::to_string(n) + ", expected struct Raw with 2 elements" +
                position_after_value(output));
  }
  if (value->is_object() || value->is_array()) {
    if (auto read = reader.read(*value); !read) return fail(prefix + read.error() + position_after_value(output));
  } else {
    return fail(prefix + json::invalid_type(*value, "struct Raw") + position_after_value(output));
  }
  ClipboardFiles content;
  content.cut = cut;
  if (files.is_string()) {
    content.files.push_back(files.as_string());
  } else if (files.is_array()) {
    for (const auto& f : files.as_array())
      if (f.is_string()) content.files.push_back(f.as_string());
  }
  return content;
}

Status PowerShellClipboard::set_files(const std::vector<std::string>& paths, bool cut) {
  json::Value list = json::Value::array();
  for (const auto& p : paths) list.push(p);
  auto run = run_clipboard_script(copy_files_script,
                                  {{"PB_PATHS", json::write_compact(list)}, {"PB_CUT", cut ? "1" : "0"}});
  if (!run) return std::move(run).take_error();
  return {};
}

Result<ClipboardFiles> PowerShellClipboard::read_files() {
  auto run = run_clipboard_script(read_clipboard_script, {});
  if (!run) return std::move(run).take_error();
  return parse_clipboard_output(run.value());
}

Status PowerShellClipboard::set_text(const std::string& text) {
  auto run = run_clipboard_script(set_text_script, {{"PB_TEXT", text}});
  if (!run) return std::move(run).take_error();
  return {};
}

}  // namespace pelk::windows
