#include "engine/build_logger.h"

#include <fcntl.h>

namespace pelk::engine {

namespace {

// Lines gather here first: the writer takes them in pieces this large.
constexpr std::size_t kHandOverBytes = 64 * 1024;

}  // namespace

BuildLogger::BuildLogger(const std::filesystem::path& build_dir, BuildSink& sink) : sink_(&sink) {
  log_file_.reset(::open((build_dir / "build.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  // The copy into the file is as much work as the line's way to the page: it is done beside
  // the build thread, not on it.
  if (log_file_) writer_ = std::make_unique<BackgroundWriter>(log_file_.get());
}

void BuildLogger::log_line(std::string_view line) {
  sink_->log(line);
  if (!writer_) return;
  // Only the build thread logs: no lock for each line.
  pending_.append(line);
  pending_ += '\n';
  if (pending_.size() >= kHandOverBytes) {
    // Copied, not handed over: a fresh buffer for every piece would cost more in page faults
    // than the copy.
    writer_->write(std::string_view(pending_));
    pending_.clear();
  }
}

void BuildLogger::log_lines(const LineBatch& lines) {
  if (lines.empty()) return;
  sink_->log_lines(lines);
  if (!writer_) return;
  for (std::string_view line : lines) {
    pending_.append(line);
    pending_ += '\n';
  }
  if (pending_.size() >= kHandOverBytes) {
    writer_->write(std::string_view(pending_));
    pending_.clear();
  }
}

void BuildLogger::flush() {
  if (!writer_) return;
  if (!pending_.empty()) writer_->write(pending_);
  pending_.clear();
  writer_->flush();
}

void BuildLogger::close() {
  flush();
  writer_.reset();  // writes what is pending
  log_file_.reset();
}

}  // namespace pelk::engine
