#include "util/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <set>
#include <string>

#include "util/file_system.h"
#include "util/folder_entries.h"
#include "util/os_error.h"
#include "util/unique_fd.h"

namespace pelk {

namespace {

constexpr std::string_view kTempMark = ".tmp-";
// No record write takes this long; a temporary file this old has no writer left, even when
// its writer's process id now belongs to another process.
constexpr std::int64_t kStaleAfterSeconds = 10 * 60;

// The numbers of this process's temporary files being written right now.
class WritesInProgress {
 public:
  // Takes the next number and marks it as being written.
  unsigned long long begin() {
    std::lock_guard lock(mutex_);
    unsigned long long n = next_++;
    numbers_.insert(n);
    return n;
  }
  void end(unsigned long long n) {
    std::lock_guard lock(mutex_);
    numbers_.erase(n);
  }
  bool contains(unsigned long long n) {
    std::lock_guard lock(mutex_);
    return numbers_.count(n) > 0;
  }

 private:
  std::mutex mutex_;
  unsigned long long next_ = 0;
  std::set<unsigned long long> numbers_;
};

WritesInProgress& writes_in_progress() {
  static WritesInProgress writes;
  return writes;
}

struct TempName {
  long long pid = 0;
  unsigned long long number = 0;
};

// The digits of text as a number; nothing when text is empty, holds anything else, or is
// too large.
std::optional<unsigned long long> parse_digits(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  unsigned long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned long long>(c - '0');
  }
  return n;
}

// "{anything}.tmp-{pid}-{n}": the pid and n of a temporary file name.
std::optional<TempName> parse_temp_name(std::string_view name) {
  std::size_t mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view rest = name.substr(mark + kTempMark.size());
  std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto pid = parse_digits(rest.substr(0, dash));
  auto number = parse_digits(rest.substr(dash + 1));
  if (!pid || !number) return std::nullopt;
  return TempName{static_cast<long long>(*pid), *number};
}

bool process_has_ended(long long pid) {
  // A number no process can have has no writer behind it; kill(0) would mean "my group".
  if (pid <= 0 || pid > INT_MAX) return true;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

template <class IsTemp>
void remove_stale_temps_where(int folder_fd, IsTemp is_temp) {
  // A listing that breaks off leaves the rest to the next sweep: nothing is decided on it.
  (void)for_each_entry(folder_fd, [&](const char* name, unsigned char) {
    if (!is_temp(std::string_view(name))) return true;
    struct stat st;
    if (::fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return true;
    if (is_stale_replacement_temp(name, st.st_mtim.tv_sec)) ::unlinkat(folder_fd, name, 0);
    return true;
  });
}

template <class IsTemp>
void remove_stale_temps_in(const std::filesystem::path& folder, IsTemp is_temp) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) remove_stale_temps_where(fd.get(), is_temp);
}

// The core of both replacements: in the open folder dir_fd, a temporary file
// "{temp_stem}.tmp-{pid}-{n}" filled by write, flushed, then renamed over name.
Status replace_in_folder(int dir_fd, const std::string& name, std::string_view temp_stem,
                         const FileBytesWriter& write, mode_t mode) {
  remove_stale_temps_where(dir_fd, [temp_stem](std::string_view n) { return is_replacement_temp(n, temp_stem); });
  auto& writes = writes_in_progress();
  std::string prefix = std::string(temp_stem) + std::string(kTempMark) + std::to_string(::getpid()) + "-";
  std::string temp;
  unsigned long long number = 0;
  UniqueFd fd;
  // A leftover of an earlier process that had this process id may hold a name: take the next.
  for (int attempt = 0; !fd; ++attempt) {
    number = writes.begin();
    temp = prefix + std::to_string(number);
    fd.reset(::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd) break;
    int code = errno;
    writes.end(number);
    if (code != EEXIST || attempt >= 100) return fail(os_error_text(code));
  }
  Status written = write(fd.get());
  if (written && ::fsync(fd.get()) != 0) written = fail(last_os_error_text());
  if (fd.close() != 0 && written) written = fail(last_os_error_text());
  if (written && ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) written = fail(last_os_error_text());
  if (!written) ::unlinkat(dir_fd, temp.c_str(), 0);
  writes.end(number);
  return written;
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                               mode_t mode) {
  std::filesystem::path parent = target.parent_path();
  UniqueFd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(last_os_error_text());
  std::string name = target.filename().native();
  return replace_in_folder(dir.get(), name, name, write_bytes(bytes), mode);
}

FileBytesWriter write_bytes(std::string_view bytes) {
  return [bytes](int fd) { return write_all(fd, bytes.data(), bytes.size()); };
}

Status replace_file_at(int dir_fd, const std::string& name, const FileBytesWriter& write, mode_t mode) {
  return replace_in_folder(dir_fd, name, "", write, mode);
}

bool is_replacement_temp(std::string_view name, std::string_view target_name) {
  return name.size() > target_name.size() + kTempMark.size() && name.substr(0, target_name.size()) == target_name &&
         name.substr(target_name.size(), kTempMark.size()) == kTempMark &&
         parse_temp_name(name.substr(target_name.size())).has_value();
}

bool is_stale_replacement_temp(std::string_view name, std::int64_t mtime) {
  auto temp = parse_temp_name(name);
  if (!temp) return false;
  if (temp->pid == ::getpid()) return !writes_in_progress().contains(temp->number);
  return process_has_ended(temp->pid) || now_seconds() - mtime > kStaleAfterSeconds;
}

void remove_stale_replacement_temps(const std::filesystem::path& folder, std::string_view target_name) {
  remove_stale_temps_in(folder, [target_name](std::string_view name) { return is_replacement_temp(name, target_name); });
}

void remove_all_stale_replacement_temps(const std::filesystem::path& folder) {
  remove_stale_temps_in(folder, [](std::string_view name) {
    std::size_t mark = name.rfind(kTempMark);
    return mark != std::string_view::npos && mark > 0 && is_replacement_temp(name, name.substr(0, mark));
  });
}

}  // namespace pelk
