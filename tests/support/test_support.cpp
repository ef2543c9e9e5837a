/*
 * Helpers behind the tests: temporary folders, a sandboxed set of home variables, scoped
 * environment changes, a wait for a process to end, and the harness driver. run_harness and
 * run_harness_paced build ProcessOptions from a Sandbox and pass parts to run_harness_options.
 * That function writes each part from a thread while polling stdout and stderr, waits until the
 * answers match the lines sent, then closes stdin and drains both pipes. Only after exit are the
 * lines parsed as JSON and split into events and answers.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace pelk::testing {

// mkdtemp fills in the six X's in place and creates the folder owner-only; pattern.data() is
// writable since C++17, so the name is read back from that buffer.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelk-test-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders made read-only by a test must not stop the clean-up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// run's mode is replaced with exactly owner_all (0700), whatever the umask gave it; config and
// Documents are not created here.
Sandbox::Sandbox() {
  std::filesystem::create_directories(home());
  std::filesystem::create_directories(temp());
  std::filesystem::create_directories(runtime());
  std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
}

std::vector<std::pair<std::string, std::string>> Sandbox::env(const std::string& path_value) const {
  std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home().string()},
      {"XDG_CONFIG_HOME", config().string()},
      {"XDG_DOCUMENTS_DIR", documents().string()},
      {"TMPDIR", temp().string()},
      {"XDG_RUNTIME_DIR", runtime().string()},
  };
  if (!path_value.empty()) env.emplace_back("PATH", path_value);
  return env;
}

ScopedEnv::ScopedEnv(const std::vector<std::pair<std::string, std::string>>& vars) {
  for (const auto& [key, value] : vars) {
    const char* old = std::getenv(key.c_str());
    saved_.emplace_back(key, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(key.c_str(), value.c_str(), 1);
  }
}

// Reverse order matters for a key listed twice: X unset, set to a then b, saves (X, none) then (X,
// a); going backwards sets a, then unsets X, so X ends as it began.
ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

// Up to 500 reads 10 ms apart, about five seconds. The state letter sits two characters after the
// last ')', since the name in parentheses may itself hold ')' or spaces. An empty read (entry
// gone) and Z (ended, unreaped) both count as ended.
bool process_ends(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The JSON number goes through double and is truncated, so an id of 1.9 matches 1. With no match
// the failure is recorded and a static default Value is returned, so the test goes on.
const json::Value& HarnessRun::answer(long long id) const {
  for (const auto& a : answers) {
    const json::Value* v = a.find("id");
    if (v && v->is_number() && static_cast<long long>(v->as_double()) == id) return a;
  }
  static const json::Value none;
  ADD_FAILURE() << "no answer with id " << id;
  return none;
}

namespace {

// Lines sent to the harness, then (when set) a file to wait for before the next part.
struct HarnessPart {
  std::vector<std::string> lines;
  std::filesystem::path wait_for;
};

// A pipe write may take only part of the text, so the rest is retried; EINTR retries, any other
// error returns false.
bool write_all(int fd, const std::string& text) {
  std::string_view rest(text);
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Sends the parts and keeps the harness's input open until every line has been answered:
// the input's end is the harness's quit, which ends the looks still running. Then reads what
// it prints until it ends.
HarnessRun run_harness_options(ProcessOptions options, const std::vector<HarnessPart>& parts) {
  // Far more than any call of a test takes; a harness that never answers still gets its quit.
  constexpr auto kAnswersBound = std::chrono::seconds(240);
  HarnessRun run;
  options.stdin_mode = StdinMode::Pipe;
  options.stdout_mode = OutputMode::Pipe;
  options.stderr_mode = OutputMode::Pipe;
  auto spawned = spawn_process(options);
  if (!spawned) {
    ADD_FAILURE() << "harness did not start: " << spawned.error();
    return run;
  }
  Process& harness = spawned.value();
  UniqueFd out = harness.take_stdout(), err = harness.take_stderr();
  std::string printed, pending;
  // answered counts stdout lines that are not events; sent counts the non-blank lines written. The
  // first wait ends when the two meet.
  std::size_t answered = 0, sent = 0;
  // Reads what is there within timeout_ms (-1: until something comes); false once both ended.
  auto read_some = [&](int timeout_ms) {
    pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    if (!out && !err) return false;
    int ready = ::poll(fds, 2, timeout_ms);
    if (ready <= 0) return true;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      UniqueFd& fd = i == 0 ? out : err;
      if (!fd || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fd.reset();
        continue;
      }
      if (i == 1) {
        run.stderr_text.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      // A line may arrive over several reads, so bytes gather in pending and only whole lines are
      // counted; a last line without a newline stays in pending and never reaches printed.
      pending.append(buffer, static_cast<std::size_t>(n));
      for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n')) {
        std::string line = pending.substr(0, newline);
        pending.erase(0, newline + 1);
        // Unasked event lines are not answers.
        if (!line.starts_with("{\"event\":")) ++answered;
        printed += line + "\n";
      }
    }
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + kAnswersBound;
  auto before_deadline = [&] { return std::chrono::steady_clock::now() < deadline; };
  for (const auto& part : parts) {
    std::string text;
    for (const auto& line : part.lines) {
      text += line + "\n";
      if (line.find_first_not_of(" \t\r") != std::string::npos) ++sent;
    }
    // Written beside the reading, so that a harness printing much never blocks the writes.
    std::thread writer([&harness, text] { (void)write_all(harness.stdin_fd(), text); });
    // At most a minute, so that a file that never comes cannot hang the test.
    const auto file_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Only a part naming a file waits for it, reading all the while so a harness printing much is
    // not blocked on full pipes; the wait ends when the file exists, after 60 s, or when both
    // outputs end.
    if (!part.wait_for.empty())
      while (!std::filesystem::exists(part.wait_for) && std::chrono::steady_clock::now() < file_deadline &&
             read_some(50)) {
      }
    writer.join();
  }
  while (answered < sent && before_deadline() && read_some(100)) {
  }
  // Closing stdin is the harness's quit; the -1 reads then drain all it prints until both pipes
  // end, work still running included.
  harness.close_stdin();
  while (read_some(-1)) {
  }
  auto code = harness.wait();
  run.exit_code = code ? code.value() : -1;
  std::istringstream lines(printed);
  std::string line;
  // A non-JSON line is reported and skipped; the others keep their printed order.
  while (std::getline(lines, line)) {
    auto v = json::parse(line);
    if (!v) {
      ADD_FAILURE() << "harness printed a line that is not JSON: " << line;
      continue;
    }
    if (v->find("event"))
      run.events.push_back(std::move(v).value());
    else
      run.answers.push_back(std::move(v).value());
  }
  return run;
}

}  // namespace

HarnessRun run_harness(const Sandbox& sandbox, const std::vector<std::string>& lines,
                       const std::string& path_value,
                       const std::vector<std::pair<std::string, std::string>>& extra_env) {
  ProcessOptions options;
  options.argv = {PELK_HARNESS};
  options.env = sandbox.env(path_value);
  options.env.insert(options.env.end(), extra_env.begin(), extra_env.end());
  return run_harness_options(std::move(options), {{lines, {}}});
}

HarnessRun run_harness_paced(const Sandbox& sandbox, const std::vector<std::string>& before,
                             const std::filesystem::path& wait_for, const std::vector<std::string>& after,
                             const std::string& path_value) {
  ProcessOptions options;
  options.argv = {PELK_HARNESS};
  options.env = sandbox.env(path_value);
  return run_harness_options(std::move(options), {{before, wait_for}, {after, {}}});
}

// args_json is spliced in unquoted, so it must already be JSON text; with the default the call
// ends in ,"args":{}}.
std::string call(long long id, const std::string& cmd, const std::string& args_json) {
  return "{\"id\":" + std::to_string(id) + ",\"cmd\":" + json::quoted(cmd) + ",\"args\":" + args_json + "}";
}

}  // namespace pelk::testing
