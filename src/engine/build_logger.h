#pragma once
// How a build reports: lines, stage names and progress to the page; lines also to build.log.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/unique_fd.h"

namespace pelk::engine {

class BuildSink {
 public:
  virtual ~BuildSink() = default;
  virtual void log(std::string_view line) = 0;
  virtual void stage(std::string_view name) = 0;
  virtual void progress(float pct) = 0;
};

class BuildLogger {
 public:
  // Opens build.log in build_dir for appending; without it the build runs on unlogged.
  BuildLogger(const std::filesystem::path& build_dir, BuildSink& sink);
  // A logger without a file.
  explicit BuildLogger(BuildSink& sink) : sink_(&sink) {}
  ~BuildLogger() { close(); }
  BuildLogger(const BuildLogger&) = delete;
  BuildLogger& operator=(const BuildLogger&) = delete;

  // To the page first, then the line and an LF to build.log; write errors are ignored.
  void log_line(std::string_view line);
  // Lines are buffered while they stream in; this makes them visible in the file.
  void flush();
  void close();
  bool has_log_file() const { return log_file_.valid(); }
  BuildSink& sink() { return *sink_; }

 private:
  UniqueFd log_file_;
  std::string pending_;  // lines not yet written; only the build thread logs
  BuildSink* sink_;
};

}  // namespace pelk::engine
