#include "platform/windows/clipboard_scripts.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>

#include <optional>

#include "platform/known_folders.h"
#include "platform/process.h"
#include "util/json.h"
#include "util/os_error.h"
#include "util/text.h"
#include "util/unique_fd.h"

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
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return fail(last_os_error_text());
  while (!script.empty()) {
    ssize_t n = ::write(fd.get(), script.data(), script.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    script.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fd.close() != 0) return fail(last_os_error_text());
  return {};
}

std::string trimmed_text(const std::string& bytes) { return std::string(trim_whitespace(lossy_utf8(bytes))); }

// " at line L column C" for the text consumed up to offset, as the JSON reader counts.
std::string position_at(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Offsets in text that is already known to be valid JSON.
std::size_t skip_space(std::string_view t, std::size_t i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  return i;
}

std::size_t skip_value(std::string_view t, std::size_t i) {
  i = skip_space(t, i);
  if (i >= t.size()) return i;
  if (t[i] == '"') {
    for (++i; i < t.size() && t[i] != '"'; ++i)
      if (t[i] == '\\') ++i;
    return i + 1;
  }
  if (t[i] == '{' || t[i] == '[') {
    int depth = 0;
    for (; i < t.size(); ++i) {
      if (t[i] == '"') {
        i = skip_value(t, i) - 1;
      } else if (t[i] == '{' || t[i] == '[') {
        ++depth;
      } else if (t[i] == '}' || t[i] == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return i;
  }
  while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && t[i] != ' ' && t[i] != '\t' &&
         t[i] != '\n' && t[i] != '\r')
    ++i;
  return i;
}

// Each member's (or element's) value, with where its key and its value end in the text.
struct Located {
  const json::Value* value;
  std::size_t key_end;
  std::size_t value_end;
};

std::vector<Located> locate_members(std::string_view t, const json::Value& parsed) {
  std::vector<Located> out;
  std::size_t i = skip_space(t, 0) + 1;  // past '{' or '['
  std::size_t n = parsed.is_object() ? parsed.as_object().size() : parsed.as_array().size();
  for (std::size_t k = 0; k < n; ++k) {
    i = skip_space(t, i);
    if (t[i] == ',') i = skip_space(t, i + 1);
    std::size_t key_end = i;
    if (parsed.is_object()) {
      key_end = skip_value(t, i);
      i = skip_space(t, key_end) + 1;  // past ':'
    }
    std::size_t value_end = skip_value(t, i);
    const json::Value* v = parsed.is_object() ? &parsed.as_object()[k].second : &parsed.as_array()[k];
    out.push_back(Located{v, key_end, value_end});
    i = value_end;
  }
  return out;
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
  std::size_t end = skip_value(output, 0);
  if (!value->is_object() && !value->is_array())
    return fail(prefix + json::invalid_type(*value, "struct Raw") + position_at(output, end));

  std::optional<bool> cut;
  const json::Value* files = nullptr;
  auto members = locate_members(output, *value);
  for (std::size_t k = 0; k < members.size(); ++k) {
    const Located& m = members[k];
    std::string key = value->is_object() ? value->as_object()[k].first : (k == 0 ? "cut" : k == 1 ? "files" : "");
    // A third element: the reader stops at the comma before it.
    if (key.empty())
      return fail(prefix + "trailing characters" + position_at(output, skip_space(output, members[k - 1].value_end) + 1));
    if (key != "cut" && key != "files") continue;
    if ((key == "cut" && cut) || (key == "files" && files))
      return fail(prefix + "duplicate field `" + key + "`" + position_at(output, m.key_end));
    if (key == "files") {
      files = m.value;
    } else if (m.value->is_bool()) {
      cut = m.value->as_bool();
    } else {
      return fail(prefix + json::invalid_type(*m.value, "a boolean") + position_at(output, m.value_end));
    }
  }
  if (value->is_array() && members.size() < 2)
    return fail(prefix + "invalid length " + std::to_string(members.size()) + ", expected struct Raw with 2 elements" +
                position_at(output, end));
  if (!cut) return fail(prefix + "missing field `cut`" + position_at(output, end));
  if (!files) return fail(prefix + "missing field `files`" + position_at(output, end));

  ClipboardFiles content;
  content.cut = *cut;
  if (files->is_string()) {
    content.files.push_back(files->as_string());
  } else if (files->is_array()) {
    for (const auto& f : files->as_array())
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
