#include "engine/build_events.h"

#include "util/json.h"

namespace pelk::engine {

void EventSink::emit(std::string_view event, std::string_view key, std::string_view value_json) {
  if (!events_) return;
  payload_.clear();
  payload_ += "{\"project\":";
  json::append_quoted(payload_, project_);
  payload_ += ",\"id\":";
  json::append_quoted(payload_, id_);
  payload_ += ",\"";
  payload_ += key;
  payload_ += "\":";
  payload_ += value_json;
  payload_ += '}';
  try {
    events_->emit(event, payload_);
  } catch (...) {
    // A report that cannot be sent never stops the build.
  }
}

void EventSink::emit_build_log(std::string_view line) {
  std::string value;
  value.reserve(line.size() + 2);
  json::append_quoted(value, line);
  emit("build-log", "line", value);
}

void EventSink::emit_build_stage(std::string_view stage) { emit("build-stage", "stage", json::quoted(stage)); }

void EventSink::emit_build_progress(float pct) {
  // Not finite: null (float32 writes it so).
  emit("build-progress", "pct", json::write_compact(json::Value::float32(pct)));
}

}  // namespace pelk::engine
