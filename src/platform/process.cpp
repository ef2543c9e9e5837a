#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <random>

#include "platform/bounded_runs.h"
#include "platform/posix/pidfd.h"
#include "platform/process_tree.h"
#include "platform/spawned_children.h"
#include "util/os_error.h"

extern char** environ;

namespace pelk {

namespace {

bool is_executable_file(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

constexpr const char* kTreeMarkName = "PELK_TREE_MARK";

// "NAME=value" that no other tree carries: random, as process ids come round again.
std::string new_tree_mark() {
  std::random_device random;
  char value[33];
  std::snprintf(value, sizeof value, "%08x%08x%08x%08x", random(), random(), random(), random());
  return std::string(kTreeMarkName) + "=" + value;
}

}  // namespace

Process::Process(Process&& o) noexcept { *this = std::move(o); }

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    pid_ = std::exchange(o.pid_, -1);
    stdin_fd_ = std::move(o.stdin_fd_);
    stdout_fd_ = std::move(o.stdout_fd_);
    stderr_fd_ = std::move(o.stderr_fd_);
    stdin_writer_ = std::move(o.stdin_writer_);
    waited_ = std::exchange(o.waited_, true);
  }
  return *this;
}

Process::~Process() {
  stdin_fd_.reset();
  stdout_fd_.reset();
  stderr_fd_.reset();
  if (pid_ > 0 && !waited_) {
    // Reap the child so that it does not stay a zombie.
    (void)reap_now();
  }
  if (stdin_writer_.joinable()) stdin_writer_.join();
}

// Waits until the child has ended without reaping it, then reaps it and takes it off the
// list of spawned children in one step.
Result<int> Process::reap_now() {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) break;
  }
  int status = 0;
  pid_t reaped = SpawnedChildren::instance().reap_listed(pid_, &status);
  int code = errno;
  waited_ = true;
  if (reaped <= 0) return fail(os_error_text(reaped < 0 ? code : ECHILD));
  return exit_code_from_status(status);
}

int exit_code_from_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

Result<int> Process::wait() {
  if (pid_ <= 0 || waited_) return fail("The process was already waited for");
  auto code = reap_now();
  if (stdin_writer_.joinable()) stdin_writer_.join();
  return code;
}

bool Process::has_ended() const {
  if (pid_ <= 0 || waited_) return true;
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return errno == ECHILD;
  }
  return info.si_pid == pid_;
}

bool Process::ends_by(std::chrono::steady_clock::time_point deadline, int wake_fd) const {
  UniqueFd ended(open_pidfd(pid_));
  while (!has_ended()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    // Without a pidfd the end is looked for now and then.
    int timeout = static_cast<int>(std::min<decltype(left)>(left, ended ? 60000 : 10));
    pollfd pfds[2];
    nfds_t count = 0;
    if (ended) pfds[count++] = {ended.get(), POLLIN, 0};
    if (wake_fd >= 0) pfds[count++] = {wake_fd, POLLIN, 0};
    int ready = ::poll(pfds, count, timeout);
    if (ready > 0 && wake_fd >= 0 && (pfds[count - 1].revents & POLLIN)) return has_ended();
  }
  return true;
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
  for (const auto& key : options.env_removed) {
    if (env_map.erase(key)) std::erase(order, key);
  }
  std::optional<std::string> child_path;
  auto set_env = [&](const std::string& k, const std::string& v) {
    if (!env_map.count(k)) order.push_back(k);
    env_map[k] = v;
  };
  for (const auto& [k, v] : options.env) set_env(k, v);
  std::string tree_mark;
  if (options.mark_descendants) {
    tree_mark = new_tree_mark();
    auto eq = tree_mark.find('=');
    set_env(tree_mark.substr(0, eq), tree_mark.substr(eq + 1));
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

  struct Pipe {
    UniqueFd read, write;
  } in_pipe, out_pipe, err_pipe;
  auto make_pipe = [](Pipe& p) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    p.read.reset(fds[0]);
    p.write.reset(fds[1]);
    return true;
  };
  bool want_stdin = options.stdin_mode == StdinMode::Pipe || options.stdin_text.has_value();
  if ((want_stdin && !make_pipe(in_pipe)) || (options.stdout_mode == OutputMode::Pipe && !make_pipe(out_pipe)) ||
      (options.stderr_mode == OutputMode::Pipe && !make_pipe(err_pipe)))
    return fail(last_os_error_text());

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
    posix_spawn_file_actions_adddup2(&actions, in_pipe.read.get(), 0);
  else if (options.stdin_mode == StdinMode::Null)
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.stdout_mode == OutputMode::Pipe)
    posix_spawn_file_actions_adddup2(&actions, out_pipe.write.get(), 1);
  else if (options.stdout_mode == OutputMode::Null)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (options.stderr_mode == OutputMode::Pipe)
    posix_spawn_file_actions_adddup2(&actions, err_pipe.write.get(), 2);
  else if (options.stderr_mode == OutputMode::Null)
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  pid_t pid = -1;
  int rc = 0;
  SpawnedChildren::instance().spawn_listed(
      [&] {
        rc = ::posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(), envp.data());
        return rc == 0 ? pid : -1;
      },
      tree_mark);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(os_error_text(rc));

  Process process;
  process.pid_ = pid;
  process.stdout_fd_ = std::move(out_pipe.read);
  process.stderr_fd_ = std::move(err_pipe.read);
  if (options.stdin_text) {
    // A writer of its own, so that a child that reads slowly cannot block the caller.
    // Without a thread the text is lost as with a failed write: the child reads the end.
    try {
      process.stdin_writer_ = std::thread([fd = std::move(in_pipe.write), text = *options.stdin_text] {
        std::string_view rest(text);
        while (!rest.empty()) {
          ssize_t n = ::write(fd.get(), rest.data(), rest.size());
          if (n < 0) {
            if (errno == EINTR) continue;
            break;
          }
          rest.remove_prefix(static_cast<std::size_t>(n));
        }
      });
    } catch (const std::exception&) {
    }
  } else {
    process.stdin_fd_ = std::move(in_pipe.write);
  }
  return process;
}

Result<CapturedOutput> run_and_capture(ProcessOptions options, const std::function<void(pid_t)>& on_started,
                                       std::size_t max_bytes, std::optional<std::chrono::milliseconds> time_limit) {
  // A tree that may have to be killed gets a group and a mark, so that all of it is found.
  std::optional<BoundedRun> bounded;
  if (time_limit) {
    options.own_process_group = true;
    options.mark_descendants = true;
    bounded.emplace();
    if (bounded->stopped()) {
      CapturedOutput none;
      none.timed_out = true;
      return none;
    }
  }
  const int quit_fd = bounded ? bounded->quit_fd() : -1;
  const auto deadline = std::chrono::steady_clock::now() + time_limit.value_or(std::chrono::milliseconds(0));
  auto spawned = spawn_process(options);
  if (!spawned) return std::move(spawned).take_error();
  Process& p = spawned.value();
  if (on_started) on_started(p.pid());
  CapturedOutput result;
  // The poll timeout until the limit (-1 without one).
  auto wait_ms = [&]() -> int {
    if (!time_limit) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60000));
  };
  // With a limit, the child's end is watched beside its pipes (a pidfd, else a look now and
  // then): once it has ended, its leftovers are killed and the pipes read only as far as they
  // hold data.
  UniqueFd end_fd(time_limit ? open_pidfd(p.pid()) : -1);
  constexpr int kLookAtEndMs = 20;
  bool ended = false;
  UniqueFd fds[2] = {p.take_stdout(), p.take_stderr()};
  std::string* sinks[2] = {&result.out, &result.err};
  char buffer[65536];
  while (fds[0] || fds[1]) {
    pollfd pfds[4];
    int count = 0;
    int which[2];
    for (int i = 0; i < 2; ++i)
      if (fds[i]) {
        pfds[count] = {fds[i].get(), POLLIN, 0};
        which[count++] = i;
      }
    int pipes = count;
    int end_at = -1;
    if (end_fd && !ended) {
      end_at = count;
      pfds[count++] = {end_fd.get(), POLLIN, 0};
    }
    // The program's quit comes as the limit.
    if (quit_fd >= 0 && !ended) pfds[count++] = {quit_fd, POLLIN, 0};
    int timeout = wait_ms();
    if (ended) {
      timeout = 0;
    } else if (time_limit && !end_fd) {
      timeout = std::min(timeout, kLookAtEndMs);
    }
    // Past the limit, what is left in the pipes is not waited for: a process outside the
    // killed tree may hold them open.
    if (time_limit && !ended && (timeout == 0 || bounded->stopped())) {
      kill_process_tree(p.pid());
      result.timed_out = true;
      break;
    }
    int ready = ::poll(pfds, static_cast<nfds_t>(count), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Taking what the pipes held ends where they hold nothing more, or at the limit.
    if (ended && (ready == 0 || wait_ms() == 0)) break;
    for (int k = 0; k < pipes; ++k) {
      if (!(pfds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int i = which[k];
      ssize_t n = ::read(fds[i].get(), buffer, sizeof buffer);
      if (n > 0) {
        std::size_t got = static_cast<std::size_t>(n);
        std::size_t room = max_bytes - std::min(max_bytes, sinks[i]->size());
        sinks[i]->append(buffer, std::min(got, room));
        result.cut = result.cut || got > room;
      } else if (n == 0 || errno != EINTR) {
        fds[i].reset();
      }
    }
    if (time_limit && !ended && (end_at >= 0 ? (pfds[end_at].revents & POLLIN) != 0 : p.has_ended())) {
      // The leftovers stop first, so that all they printed is in the pipes.
      kill_process_tree(p.pid());
      ended = true;
    }
  }
  // A child that closed its outputs may still run: the limit holds for its end too, and what
  // it leaves running is killed.
  if (time_limit && !result.timed_out) {
    result.timed_out = !p.ends_by(deadline, quit_fd);
    kill_process_tree(p.pid());
  }
  auto code = p.wait();
  if (!code) return std::move(code).take_error();
  result.exit_code = code.value();
  return result;
}

void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace pelk
