#include "pienv/wsl.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "pienv/script_lock.h"
#include "util/os_error.h"
#include "util/text.h"

namespace pelk {

namespace {

constexpr const char* kDefaultDistro = "Ubuntu-24.04";
constexpr std::string_view kScriptRefused = "could not reach Linux (exit code ";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Every script a user runs in one distribution goes through the same file in that user's home,
// so a store and the run that reads it back must not interleave with another command's store:
// one lock per distribution and script file, held from the store until the run has ended.
// Root's file is another one, so a long root run never holds up the default user's scripts.
ScriptLock& script_lock(std::string_view distro, bool as_root) {
  static std::mutex map_mutex;
  static std::map<std::string, std::unique_ptr<ScriptLock>> locks;
  std::string key = as_root ? "root:" : "user:";
  for (char c : distro) key.push_back(ascii_lower(c));
  std::lock_guard guard(map_mutex);
  auto& slot = locks[key];
  if (!slot) slot = std::make_unique<ScriptLock>();
  return *slot;
}

// Lets the script file go when the run has ended, however it ended.
class ScriptTurn {
 public:
  explicit ScriptTurn(ScriptLock& lock) : lock_(lock) {}
  ~ScriptTurn() { lock_.unlock(); }
  ScriptTurn(const ScriptTurn&) = delete;
  ScriptTurn& operator=(const ScriptTurn&) = delete;

 private:
  ScriptLock& lock_;
};

// What is left until deadline; nothing without one.
std::optional<std::chrono::milliseconds> left_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!deadline) return std::nullopt;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

}  // namespace

ProcessOptions wsl_command(const std::string& distro, bool as_root, const std::array<std::string, 3>& linux_args) {
  ProcessOptions command;
  command.argv = {"wsl.exe", "-d", distro};
  if (as_root) {
    command.argv.push_back("-u");
    command.argv.push_back("root");
  }
  command.argv.push_back("--exec");
  command.argv.insert(command.argv.end(), linux_args.begin(), linux_args.end());
  return command;
}

Result<int> run_wsl_bash(const std::string& distro, bool as_root, const std::string& script,
                         const LineCallback& on_line, const WslScriptLimits& limits) {
  ScriptLock& lock = script_lock(distro, as_root);
  if (!lock.lock(limits.run)) return fail(kWslScriptBusy);
  ScriptTurn turn(lock);
  // The look's own time starts now: waiting for the program's other looks is not Linux's.
  std::optional<std::chrono::steady_clock::time_point> run_deadline;
  if (limits.run) run_deadline = std::chrono::steady_clock::now() + *limits.run;
  auto store_limit = limits.run ? std::min(limits.store, *limits.run) : limits.store;
  auto stored = run_streaming(wsl_command(distro, as_root, {"bash", "-c", "cat > \"$HOME/.pelk-builder-env.sh\""}),
                              script, [](const std::string&) {}, store_limit);
  if (!stored) return stored;
  if (stored.value() != 0)
    return fail(std::string(kScriptRefused) + std::to_string(stored.value()) + ")");
  return run_streaming(
      wsl_command(distro, as_root, {"bash", "-c", "bash \"$HOME/.pelk-builder-env.sh\" < /dev/null"}),
      std::nullopt, on_line, left_until(run_deadline));
}

Result<std::vector<std::string>> list_wsl_distros(std::chrono::milliseconds time_limit) {
  ProcessOptions command;
  command.argv = {"wsl.exe", "-l", "-q"};
  KeptLines distros;
  auto run = run_streaming(
      command, std::nullopt, [&](const std::string& line) { push_trimmed_line(line, distros); }, time_limit);
  if (!run) return std::move(run).take_error();
  return std::move(distros).take();
}

bool is_wsl_absent(const std::string& error) { return error == os_error_text(ENOENT); }

bool is_script_refused(const std::string& error) { return error.rfind(kScriptRefused, 0) == 0; }

bool is_listed_distro(const std::vector<std::string>& distros, std::string_view name) {
  for (const auto& entry : distros) {
    if (entry.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = ascii_lower(entry[i]) == ascii_lower(name[i]);
    if (same) return true;
  }
  return false;
}

bool is_valid_distro_name(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string bash_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

std::string effective_wsl_distro(std::string_view configured) {
  std::string_view trimmed = trim_whitespace(configured);
  return trimmed.empty() ? std::string(kDefaultDistro) : std::string(trimmed);
}

std::string configured_wsl_distro(AppState& state) {
  std::string copy;
  {
    std::lock_guard lock(state.settings_mutex);
    copy = state.settings.wslDistro;
  }
  return effective_wsl_distro(copy);
}

}  // namespace pelk
