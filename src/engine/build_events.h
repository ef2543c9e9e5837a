#pragma once
// The build's reports as events for the page: "build-log", "build-stage", "build-progress".
#include <memory>
#include <string>

#include "core/event_sink.h"
#include "engine/build_logger.h"

namespace pelk::engine {

class EventSink : public BuildSink {
 public:
  EventSink(std::shared_ptr<pelk::EventSink> events, std::string project, std::string id)
      : events_(std::move(events)), project_(std::move(project)), id_(std::move(id)) {}

  void log(std::string_view line) override { emit_build_log(line); }
  void stage(std::string_view name) override { emit_build_stage(name); }
  void progress(float pct) override { emit_build_progress(pct); }

  void emit_build_log(std::string_view line);
  void emit_build_stage(std::string_view stage);
  void emit_build_progress(float pct);

 private:
  void begin_payload(std::string_view key);
  void send(std::string_view event);
  std::shared_ptr<pelk::EventSink> events_;
  std::string project_;
  std::string id_;
  std::string payload_;  // reused: a build sends one event per output line
};

}  // namespace pelk::engine
