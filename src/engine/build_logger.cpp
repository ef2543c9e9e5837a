#include "engine/build_logger.h"

namespace pelk::engine {

BuildLogger::BuildLogger(const std::filesystem::path& build_dir, BuildSink& sink) : sink_(&sink) {
  log_file_ = std::fopen((build_dir / "build.log").c_str(), "ab");
  if (log_file_) std::setvbuf(log_file_, nullptr, _IOFBF, 64 * 1024);
}

void BuildLogger::log_line(std::string_view line) {
  sink_->log(line);
  if (!log_file_) return;
  // Only the build thread writes the file: no stream locking needed.
  fwrite_unlocked(line.data(), 1, line.size(), log_file_);
  fputc_unlocked('\n', log_file_);
}

void BuildLogger::flush() {
  if (log_file_) std::fflush(log_file_);
}

void BuildLogger::close() {
  if (log_file_) std::fclose(log_file_);
  log_file_ = nullptr;
}

}  // namespace pelk::engine
