#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>

#include "util/os_error.h"

extern char** environ;

namespace pelk {

namespace {

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

bool is_executable_file(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

Process::Process(Process&& o) noexcept { *this = std::move(o); }

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    pid_ = std::exchange(o.pid_, -1);
    stdin_fd_ = std::exchange(o.stdin_fd_, -1);
    stdout_fd_ = std::exchange(o.stdout_fd_, -1);
    stderr_fd_ = std::exchange(o.stderr_fd_, -1);
    stdin_writer_ = std::move(o.stdin_writer_);
    waited_ = std::exchange(o.waited_, true);
  }
  return *this;
}

Process::~Process() {
  close_fd(stdin_fd_);
  close_fd(stdout_fd_);
  close_fd(stderr_fd_);
  if (pid_ > 0 && !waited_) {
    // Reap the child so that it does not stay a zombie.
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (stdin_writer_.joinable()) stdin_writer_.join();
}

void Process::close_stdin() { close_fd(stdin_fd_); }

int exit_code_from_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

Result<int> Process::wait() {
  if (pid_ <= 0 || waited_) return fail("The process was already waited for");
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return fail(last_os_error_text());
  }
  waited_ = true;
  if (stdin_writer_.joinable()) stdin_writer_.join();
  return exit_code_from_status(status);
}

std::optional<std::filesystem::path> find_program(const std::string& name,
                                                  const std::optional<std::string>& path_value) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (is_executable_file(name)) return std::filesystem::path(name);
    return std::nullopt;
  }
  std::string path;
  if (path_value) {
    path = *path_value;
  } else if (const char* p = std::getenv("PATH")) {
    path = p;
  } else {
    path = "/usr/local/bin:/usr/bin:/bin";
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (is_executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

Result<Process> spawn_process(const ProcessOptions& options) {
  if (options.argv.empty()) return fail(os_error_text(EINVAL));

  // The environment: ours with the added pairs replacing or extending it.
  std::map<std::string, std::string> env_map;
  std::vector<std::string> order;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string key = entry.substr(0, eq);
    if (!env_map.count(key)) order.push_back(key);
    env_map[key] = entry.substr(eq + 1);
  }
  std::optional<std::string> child_path;
  for (const auto& [k, v] : options.env) {
    if (!env_map.count(k)) order.push_back(k);
    env_map[k] = v;
  }
  if (env_map.count("PATH")) child_path = env_map["PATH"];

  const std::string& name = options.argv[0];
  std::optional<std::filesystem::path> program;
  if (!options.cwd.empty() && name.find('/') != std::string::npos && name.front() != '/') {
    // A relative path names a file in the child's working folder, where exec reads it.
    if (is_executable_file(options.cwd / name)) program = name;
  } else {
    program = find_program(name, child_path);
  }
  if (!program) return fail(os_error_text(ENOENT));
  if (!options.cwd.empty()) {
    struct stat st;
    if (::stat(options.cwd.c_str(), &st) != 0) return fail(last_os_error_text());
    if (!S_ISDIR(st.st_mode)) return fail(os_error_text(ENOTDIR));
  }

  std::vector<std::string> env_strings;
  env_strings.reserve(order.size());
  for (const auto& k : order) env_strings.push_back(k + "=" + env_map[k]);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = options.argv;
  std::vector<char*> argv;
  for (auto& s : argv_copy) argv.push_back(s.data());
  argv.push_back(nullptr);

  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in_pipe, out_pipe, err_pipe}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  bool want_stdin = options.stdin_mode == StdinMode::Pipe || options.stdin_text.has_value();
  if ((want_stdin && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
      (options.stdout_mode == OutputMode::Pipe && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
      (options.stderr_mode == OutputMode::Pipe && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
    int code = errno;
    close_all();
    return fail(os_error_text(code));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  if (options.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  if (want_stdin)
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  else if (options.stdin_mode == StdinMode::Null)
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.stdout_mode == OutputMode::Pipe)
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  else if (options.stdout_mode == OutputMode::Null)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (options.stderr_mode == OutputMode::Pipe)
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  else if (options.stderr_mode == OutputMode::Null)
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    close_all();
    return fail(os_error_text(rc));
  }

  Process process;
  process.pid_ = pid;
  close_fd(in_pipe[0]);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  process.stdout_fd_ = out_pipe[0];
  process.stderr_fd_ = err_pipe[0];
  if (options.stdin_text) {
    // A writer of its own, so that a child that reads slowly cannot block the caller.
    int fd = in_pipe[1];
    std::string text = *options.stdin_text;
    process.stdin_writer_ = std::thread([fd, text = std::move(text)] {
      std::string_view rest(text);
      while (!rest.empty()) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0) {
          if (errno == EINTR) continue;
          break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(fd);
    });
  } else {
    process.stdin_fd_ = in_pipe[1];
  }
  return process;
}

Result<CapturedOutput> run_and_capture(ProcessOptions options, const std::function<void(pid_t)>& on_started) {
  auto spawned = spawn_process(options);
  if (!spawned) return std::move(spawned).take_error();
  Process& p = spawned.value();
  if (on_started) on_started(p.pid());
  CapturedOutput result;
  int fds[2] = {p.take_stdout(), p.take_stderr()};
  std::string* sinks[2] = {&result.out, &result.err};
  char buffer[65536];
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd pfds[2];
    int count = 0;
    int which[2];
    for (int i = 0; i < 2; ++i)
      if (fds[i] >= 0) {
        pfds[count] = {fds[i], POLLIN, 0};
        which[count++] = i;
      }
    if (::poll(pfds, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < count; ++k) {
      if (!(pfds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int i = which[k];
      ssize_t n = ::read(fds[i], buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close_fd(fds[i]);
      }
    }
  }
  auto code = p.wait();
  if (!code) return std::move(code).take_error();
  result.exit_code = code.value();
  return result;
}

namespace {

// Parent pid of every process, read from /proc.
std::multimap<pid_t, pid_t> children_by_parent() {
  std::multimap<pid_t, pid_t> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (dirent* entry = ::readdir(dir)) {
    char* end;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    char state;
    long ppid;
    if (fields >> state >> ppid) out.emplace(static_cast<pid_t>(ppid), static_cast<pid_t>(pid));
  }
  ::closedir(dir);
  return out;
}

}  // namespace

void kill_process_tree(pid_t pid) {
  if (pid <= 0) return;
  // Find the descendants first: once the parent dies they are re-parented and lost.
  // Stop each one so that it cannot start more children while we walk the tree.
  std::vector<pid_t> tree{pid};
  for (int round = 0; round < 3; ++round) {
    auto children = children_by_parent();
    std::vector<pid_t> found{pid};
    for (std::size_t i = 0; i < found.size(); ++i) {
      auto [lo, hi] = children.equal_range(found[i]);
      for (auto it = lo; it != hi; ++it) found.push_back(it->second);
    }
    for (pid_t p : found) ::kill(p, SIGSTOP);
    if (found.size() == tree.size()) break;
    tree = std::move(found);
  }
  ::kill(-pid, SIGKILL);  // the group, when the child leads one
  for (pid_t p : tree) ::kill(p, SIGKILL);
}

void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace pelk
