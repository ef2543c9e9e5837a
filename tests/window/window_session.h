#pragma once
// Runs the real window program with a test script in a sandboxed home and reads what the
// script reports on standard output. Needs a display (with_display.sh provides one).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "util/json.h"

namespace pelk::testing {

// Functions every test script can use: T.invoke, T.settle, T.sleep, T.report, T.quit.
// T.report(name, value) prints "name=<json>"; an uncaught failure prints "FAILED=<text>".
std::string with_test_prelude(const std::string& body);

struct SessionOptions {
  std::string program = PELK_BUILDER;  // the test build of the window
  bool keep_stderr = false;            // written to WindowSession::stderr_file() rather than shown
  bool with_prelude = true;            // false: the body is the whole script, run as it is injected
};

class WindowSession {
 public:
  using Env = std::vector<std::pair<std::string, std::string>>;

  // body: the script's statements, run in an async function once the page has loaded.
  explicit WindowSession(const std::string& body, Env extra_env = {}, SessionOptions options = {});
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  // The value the script reported under name; null (and a test failure) when it did not.
  json::Value report(const std::string& name, std::chrono::seconds timeout = std::chrono::seconds(60));
  // Waits for the program to end; -1 after a time-out (the program is then killed). printed
  // gets the lines the program printed from here on.
  int wait_exit(std::chrono::seconds timeout = std::chrono::seconds(30), std::string* printed = nullptr);
  // The environment the program runs with (sandbox folders and the test script).
  const Env& env() const { return env_; }
  const std::filesystem::path& root() const { return root_; }
  pid_t pid() const { return process_.pid(); }
  // Where the program's standard error goes with SessionOptions::keep_stderr.
  std::filesystem::path stderr_file() const { return root_ / "stderr.txt"; }

 private:
  std::optional<std::string> next_line(std::chrono::steady_clock::time_point deadline);

  std::filesystem::path root_;
  Env env_;
  Process process_;
  int out_fd_ = -1;
  std::string buffered_;
  bool ended_ = false;
};

// Runs a program to its end within timeout seconds; the exit code, or -1 after a time-out.
int run_with_timeout(ProcessOptions options, std::chrono::seconds timeout, std::string* out = nullptr);

}  // namespace pelk::testing
