#include "engine/build_logger.h"

#include <fcntl.h>

#include <cerrno>

namespace pelk::engine {

namespace {

// A full buffer goes out in one write.
constexpr std::size_t kFlushBytes = 64 * 1024;

}  // namespace

BuildLogger::BuildLogger(const std::filesystem::path& build_dir, BuildSink& sink) : sink_(&sink) {
  log_file_.reset(::open((build_dir / "build.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (log_file_) pending_.reserve(kFlushBytes + 4096);
}

void BuildLogger::log_line(std::string_view line) {
  sink_->log(line);
  if (!log_file_) return;
  pending_.append(line);
  pending_ += '\n';
  if (pending_.size() >= kFlushBytes) flush();
}

void BuildLogger::flush() {
  std::string_view rest = pending_;
  while (log_file_ && !rest.empty()) {
    ssize_t n = ::write(log_file_.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a failed write loses these lines, as ignored write errors do
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  pending_.clear();
}

void BuildLogger::close() {
  flush();
  log_file_.reset();
}

}  // namespace pelk::engine
