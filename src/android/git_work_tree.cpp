#include "android/git_work_tree.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "util/file_io.h"
#include "util/file_system.h"
#include "util/text.h"

namespace pelk::android {

namespace fs = std::filesystem;

namespace {

// A .git file holds one short line; a large file of that name is not one.
constexpr std::size_t kGitFileBytes = 4096;
// git's answer is one path, given at once; a git that hangs (a stalled network folder) must
// not hold the build.
constexpr std::size_t kGitAnswerBytes = 64 * 1024;
constexpr std::chrono::seconds kGitTimeLimit{20};

std::string front_of_file(const fs::path& file) {
  auto fd = open_regular_file(file);
  if (!fd) return {};
  std::string text(kGitFileBytes, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd->get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

}  // namespace

bool is_git_work_tree_root(const fs::path& root) {
  fs::path dot_git = root / ".git";
  if (is_existing_dir(dot_git)) return true;
  if (!is_existing_file(dot_git)) return false;
  std::string text = front_of_file(dot_git);
  std::string_view line = std::string_view(text).substr(0, text.find('\n'));
  constexpr std::string_view kPrefix = "gitdir:";
  if (!line.starts_with(kPrefix)) return false;
  std::string_view target = trim_whitespace(line.substr(kPrefix.size()));
  return !target.empty() && is_existing_dir(root / fs::path(std::string(target)));
}

bool git_takes_root_as_work_tree(const fs::path& root) {
  if (!is_git_work_tree_root(root)) return false;
  ProcessOptions git;
  git.argv = {"git", "rev-parse", "--show-toplevel"};
  git.cwd = root;
  auto answered = run_and_capture(std::move(git), {}, kGitAnswerBytes, kGitTimeLimit);
  if (!answered || answered->timed_out || answered->exit_code != 0 || answered->cut) return false;
  std::string_view top = answered->out;
  while (!top.empty() && (top.back() == '\n' || top.back() == '\r')) top.remove_suffix(1);
  std::error_code ec;
  return !top.empty() && fs::equivalent(fs::path(std::string(top)), root, ec);
}

}  // namespace pelk::android
