#include "engine/build_events.h"

#include "util/json.h"

namespace pelk::engine {

EventSink::EventSink(std::shared_ptr<pelk::EventSink> events, std::string_view project, std::string_view id)
    : events_(std::move(events)) {
  fields_ = "\"project\":";
  json::append_quoted(fields_, project);
  fields_ += ",\"id\":";
  json::append_quoted(fields_, id);
}

// A fresh string sized for the whole payload: it is moved into the event, never copied.
std::string EventSink::begin_payload(std::string_view key, std::size_t value_size) {
  std::string payload;
  payload.reserve(fields_.size() + key.size() + value_size + 6);
  payload += '{';
  payload += fields_;
  payload += ",\"";
  payload += key;
  payload += "\":";
  return payload;
}

void EventSink::send(std::string_view event, std::string payload) {
  payload += '}';
  try {
    events_->emit(event, std::move(payload));
  } catch (...) {
    // A report that cannot be sent never stops the build.
  }
}

void EventSink::log_lines(const LineBatch& lines) {
  if (!events_ || lines.empty()) return;
  try {
    events_->emit_lines("build-log", fields_, lines);
  } catch (...) {
    // A report that cannot be sent never stops the build.
  }
}

void EventSink::emit_build_log(std::string_view line) {
  if (!events_) return;
  // One batch per thread, reused for every line: lines come one at a time from every step
  // that reports them singly.
  thread_local LineBatch one;
  one.clear();
  one.push_back(line);
  log_lines(one);
}

void EventSink::emit_build_stage(std::string_view stage) {
  if (!events_) return;
  std::string payload = begin_payload("stage", stage.size() + 2);
  json::append_quoted(payload, stage);
  send("build-stage", std::move(payload));
}

void EventSink::emit_build_progress(float pct) {
  if (!events_) return;
  std::string payload = begin_payload("pct", 16);
  // Not finite: null (float32 writes it so).
  payload += json::write_compact(json::Value::float32(pct));
  send("build-progress", std::move(payload));
}

}  // namespace pelk::engine
