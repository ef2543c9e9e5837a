#pragma once
// How a build reports: lines, stage names and progress to the page; lines also to build.log.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "util/background_writer.h"
#include "util/line_batch.h"
#include "util/unique_fd.h"

namespace pelk::engine {

class BuildSink {
 public:
  virtual ~BuildSink() = default;
  virtual void log(std::string_view line) = 0;
  virtual void stage(std::string_view name) = 0;
  virtual void progress(float pct) = 0;
  // Several lines in order, as log would take them one by one; a sink may send them together.
  virtual void log_lines(const LineBatch& lines) {
    for (std::string_view line : lines) log(line);
  }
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
  // log_line for each line, in order; the lines reach the page together.
  void log_lines(const LineBatch& lines);
  // Lines reach the file from a thread of its own, a batch at a time; this sends what is
  // pending now. Only the thread that logs may call it.
  void flush();
  // Everything logged is in the file once this returns.
  void close();
  bool has_log_file() const { return writer_ != nullptr; }
  BuildSink& sink() { return *sink_; }

 private:
  UniqueFd log_file_;
  std::unique_ptr<BackgroundWriter> writer_;  // while the file is open
  std::string pending_;                       // lines not yet handed to the writer
  BuildSink* sink_;
};

}  // namespace pelk::engine
