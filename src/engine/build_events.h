#pragma once
// The build's reports as events for the page: "build-log", "build-stage", "build-progress".
#include <memory>
#include <string>

#include "core/event_sink.h"
#include "engine/build_logger.h"

namespace pelk::engine {

class EventSink : public BuildSink {
 public:
  EventSink(std::shared_ptr<pelk::EventSink> events, std::string_view project, std::string_view id);

  void log(std::string_view line) override { emit_build_log(line); }
  void stage(std::string_view name) override { emit_build_stage(name); }
  void progress(float pct) override { emit_build_progress(pct); }
  void log_lines(const LineBatch& lines) override;

  void emit_build_log(std::string_view line);
  void emit_build_stage(std::string_view stage);
  void emit_build_progress(float pct);

 private:
  std::string begin_payload(std::string_view key, std::size_t value_size);
  void send(std::string_view event, std::string payload);
  std::shared_ptr<pelk::EventSink> events_;
  std::string fields_;  // "project" and "id", the same for every event of the build: made once
};

}  // namespace pelk::engine
