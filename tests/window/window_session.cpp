/*
 * Starts the window program inside a throwaway folder tree with its own home, XDG, temp and
 * runtime folders. It passes the wrapped test script through PELK_TEST_SCRIPT and reads the
 * program's standard output line by line. The prelude's T.report prints name=json lines. report()
 * scans forward to the wanted name, and wait_exit() drains what is left and reaps the process.
 * next_line keeps partial reads in buffered_, so one read can give several lines and one line can
 * span reads. The destructor kills a program that wait_exit never reaped, then deletes the tree.
 */
#include "window_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace pelk::testing {

namespace {

// Opens an async function and a try block that the body continues and kEpilogue closes, so the
// body must be plain statements. settle never rejects: it turns a rejection into {ok:false, error,
// errorType}. report sends null for undefined, because concatenating undefined would print
// "name=undefined", which json::parse refuses.
constexpr const char* kPrelude = R"JS(
const T = {
  invoke: (command, args) => window.__PELK__.invoke(command, args === undefined ? {} : args),
  settle: async (promise) => {
    try { return { ok: true, value: await promise }; }
    catch (error) { return { ok: false, error: error, errorType: typeof error }; }
  },
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  report: (name, value) => T.invoke("test:print", { text: name + "=" + JSON.stringify(value === undefined ? null : value) }),
  quit: () => T.invoke("test:quit"),
};
(async () => {
  try {
    if (document.readyState !== "complete") await new Promise((resolve) => window.addEventListener("load", resolve));
)JS";

// Any throw in the body ends up here and prints a FAILED= line, which report() turns into a test
// failure.
constexpr const char* kEpilogue = R"JS(
  } catch (error) {
    // WebKit's stack leaves out the message.
    await T.report("FAILED", String(error) + (error && error.stack ? "\n" + error.stack : ""));
  }
})();
)JS";

}  // namespace

std::string with_test_prelude(const std::string& body) { return kPrelude + body + kEpilogue; }

WindowSession::WindowSession(const std::string& body, Env extra_env, SessionOptions options) {
  // mkdtemp replaces the trailing XXXXXX in place in the writable buffer. After that, pattern
  // names the folder it created.
  std::string pattern = (std::filesystem::temp_directory_path() / "pelk-window-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (const char* folder : {"home/.config", "home/.local/share", "home/.cache", "home/Documents", "tmp", "run"})
    std::filesystem::create_directories(root_ / folder);
  // Owner-only, as a login session's runtime folder is.
  std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
  std::filesystem::path script = root_ / "test-script.js";
  // The temporary ofstream closes, and so flushes, at the end of this statement, before the
  // program is spawned and reads the file.
  std::ofstream(script) << (options.with_prelude ? with_test_prelude(body) : body);
  env_ = {
      {"HOME", (root_ / "home").string()},
      {"XDG_CONFIG_HOME", (root_ / "home/.config").string()},
      {"XDG_DATA_HOME", (root_ / "home/.local/share").string()},
      {"XDG_CACHE_HOME", (root_ / "home/.cache").string()},
      {"XDG_DOCUMENTS_DIR", (root_ / "home/Documents").string()},
      {"TMPDIR", (root_ / "tmp").string()},
      {"XDG_RUNTIME_DIR", (root_ / "run").string()},
      {"PELK_TEST_SCRIPT", script.string()},
      // The page checks for a newer version at start: every request goes to a closed
      // loopback port, so window tests never reach the network.
      {"http_proxy", "http://127.0.0.1:9"},
      {"https_proxy", "http://127.0.0.1:9"},
      {"HTTPS_PROXY", "http://127.0.0.1:9"},
      {"no_proxy", ""},
      {"NO_PROXY", ""},
  };
  // Extra variables such as GDK_SCALE come after the defaults. env() returns this same list, so a
  // second process started with it shares the sandbox.
  for (auto& pair : extra_env) env_.push_back(std::move(pair));
  ProcessOptions process;
  process.argv = {options.program};
  if (options.keep_stderr)
    process.argv = {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", options.program, stderr_file().string()};
  process.env = env_;
  process.stderr_mode = OutputMode::Inherit;
  auto started = spawn_process(process);
  if (!started) throw std::runtime_error(options.program + " did not start: " + started.error());
  process_ = std::move(started).value();
  // The stdout pipe that next_line polls and reads.
  out_fd_ = process_.stdout_fd();
}

WindowSession::~WindowSession() {
  // ended_ stays false unless wait_exit reaped the program. The kill and wait keep it from
  // outliving the test.
  if (!ended_) {
    ::kill(process_.pid(), SIGKILL);
    (void)process_.wait();
  }
  std::error_code ec;
  // The error_code overload does not throw, so a failed removal cannot throw out of a destructor.
  std::filesystem::remove_all(root_, ec);
}

std::optional<std::string> WindowSession::next_line(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Whole lines already buffered are handed out before any new read. The returned line leaves
    // out its '\n'.
    if (auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    // The remaining time is recomputed on each pass. For example, 59.5 s into a 60 s deadline,
    // poll gets 500 ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd waiting{out_fd_, POLLIN, 0};
    // A poll time-out or error loops back, and the deadline check above ends the loop.
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    ssize_t got = ::read(out_fd_, chunk, sizeof chunk);
    // On end of file or a read error, a last line with no '\n' stays in buffered_ and is never
    // returned.
    if (got <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

// Lines passed over are consumed. A test must therefore ask for reports in the order the program
// prints them.
json::Value WindowSession::report(const std::string& name, std::chrono::seconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (auto line = next_line(deadline)) {
    // Checked before the name, so a failing script stops the wait at once instead of running out
    // the timeout.
    if (line->starts_with("FAILED=")) {
      ADD_FAILURE() << "the test script failed: " << line->substr(7);
      return {};
    }
    // Matching name plus "=" keeps "look" from matching a "looks=" line.
    if (!line->starts_with(name + "=")) continue;
    auto value = json::parse(line->substr(name.size() + 1));
    if (!value) {
      ADD_FAILURE() << "unreadable report " << *line << ": " << value.error();
      return {};
    }
    return std::move(value).value();
  }
  ADD_FAILURE() << "no report named " << name << " within " << timeout.count() << " s";
  return {};
}

int WindowSession::wait_exit(std::chrono::seconds timeout, std::string* printed) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Collects every line up to end of file or the deadline.
  while (auto line = next_line(deadline))
    if (printed) *printed += *line + "\n";
  // Only a run that reached the deadline is killed. End of file before it means the program closed
  // its output, and wait reaps it.
  if (std::chrono::steady_clock::now() >= deadline) ::kill(process_.pid(), SIGKILL);
  auto code = process_.wait();
  ended_ = true;
  // After a time-out the result is -1 whatever exit code the killed program left.
  if (std::chrono::steady_clock::now() >= deadline) return -1;
  return code ? code.value() : -1;
}

int run_with_timeout(ProcessOptions options, std::chrono::seconds timeout, std::string* out) {
  // Standard error is shown as it is. Only standard output is collected.
  options.stderr_mode = OutputMode::Inherit;
  auto started = spawn_process(options);
  if (!started) return -1;
  Process process = std::move(started).value();
  int fd = process.stdout_fd();
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string collected;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(process.pid(), SIGKILL);
      (void)process.wait();
      return -1;
    }
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    // End of file or a read error ends the collection. On a time-out, out is left untouched.
    if (got <= 0) break;
    collected.append(chunk, static_cast<std::size_t>(got));
  }
  if (out) *out = collected;
  auto code = process.wait();
  return code ? code.value() : -1;
}

}  // namespace pelk::testing
