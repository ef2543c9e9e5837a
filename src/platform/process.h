#pragma once
// Child processes: an explicit argv (never a shell string), pipes that close on exec, and
// exit codes as signed 32-bit numbers (a child killed by signal N reports 128+N).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "util/result.h"
#include "util/unique_fd.h"

namespace pelk {

enum class StdinMode { Null, Pipe, Inherit };
enum class OutputMode { Pipe, Null, Inherit };

struct ProcessOptions {
  // argv[0] without a slash is looked up on PATH; a relative one with a slash is a file in cwd
  // (when cwd is set).
  std::vector<std::string> argv;
  std::filesystem::path cwd;      // empty: the caller's
  std::vector<std::pair<std::string, std::string>> env;  // added to (or replacing in) ours
  std::vector<std::string> env_removed;  // names taken out of ours (before env is added)
  StdinMode stdin_mode = StdinMode::Null;
  std::optional<std::string> stdin_text;  // written to the child's standard input, then closed
  OutputMode stdout_mode = OutputMode::Pipe;
  OutputMode stderr_mode = OutputMode::Pipe;
  bool own_process_group = false;  // the child leads a new process group
  // The child's environment carries a mark of its own that every descendant inherits, so
  // that kill_process_tree also finds the ones that left its group and lost their parent.
  bool mark_descendants = false;
};

class Process {
 public:
  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  pid_t pid() const { return pid_; }
  // Read ends of the output pipes (-1 when not piped). The caller may take them over.
  int stdout_fd() const { return stdout_fd_.get(); }
  int stderr_fd() const { return stderr_fd_.get(); }
  UniqueFd take_stdout() { return std::move(stdout_fd_); }
  UniqueFd take_stderr() { return std::move(stderr_fd_); }
  int stdin_fd() const { return stdin_fd_.get(); }
  void close_stdin() { stdin_fd_.reset(); }

  // Waits for the child to end; answers its exit code.
  Result<int> wait();
  // Whether the child has ended, without reaping it: wait() still answers its exit code.
  bool has_ended() const;
  // Waits, without reaping, until the child has ended (true), or the deadline has passed or
  // wake_fd (when given) has become readable.
  bool ends_by(std::chrono::steady_clock::time_point deadline, int wake_fd = -1) const;

 private:
  friend Result<Process> spawn_process(const ProcessOptions& options);
  Result<int> reap_now();
  pid_t pid_ = -1;
  UniqueFd stdin_fd_, stdout_fd_, stderr_fd_;
  std::thread stdin_writer_;
  bool waited_ = false;
};

Result<Process> spawn_process(const ProcessOptions& options);

struct CapturedOutput {
  int exit_code = 0;
  std::string out;   // at most the bound's first bytes of standard output
  std::string err;   // the same of standard error
  bool cut = false;  // either printed more than the bound
  bool timed_out = false;  // the time limit ended the child and its tree
};
// Far more than any answer a tool means to give; a tool that prints without end must not take
// the program's memory with it.
inline constexpr std::size_t kMaxCapturedBytes = 8 * 1024 * 1024;
// Runs a child to its end, collecting the first max_bytes of each output (both read at once,
// so neither can block the other; what comes past the bound is read and dropped, so the child
// never stalls on a full pipe). on_started, when given, learns the child's process id before
// any output is read. With a time limit, a child still running when it has passed is killed
// with its whole tree (it gets a group and a mark of its own for that) and what it printed
// so far is answered, marked timed_out; once the child itself has ended, what it left running
// is killed the same way and only what the pipes already hold is read, since a leftover may
// keep them open for ever. A run with a limit is a look (see bounded_runs.h): the program's
// quit ends it as its limit would, and after the quit it starts nothing and answers timed_out.
Result<CapturedOutput> run_and_capture(ProcessOptions options, const std::function<void(pid_t)>& on_started = {},
                                       std::size_t max_bytes = kMaxCapturedBytes,
                                       std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// The full path of a program found on the PATH given (or ours), or nothing.
std::optional<std::filesystem::path> find_program(const std::string& name,
                                                  const std::optional<std::string>& path_value = std::nullopt);

// Exit code as the program reports it: signed 32-bit; a signal N gives 128+N.
int exit_code_from_status(int wait_status);

// Ignore SIGPIPE so that a closed pipe becomes an error value, never a dead program.
void ignore_sigpipe();

}  // namespace pelk
