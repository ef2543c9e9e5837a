#include "engine/build_events.h"

#include "util/json.h"

namespace pelk::engine {

void EventSink::begin_payload(std::string_view key) {
  payload_.clear();
  payload_ += "{\"project\":";
  json::append_quoted(payload_, project_);
  payload_ += ",\"id\":";
  json::append_quoted(payload_, id_);
  payload_ += ",\"";
  payload_ += key;
  payload_ += "\":";
}

void EventSink::send(std::string_view event) {
  payload_ += '}';
  try {
    events_->emit(event, payload_);
  } catch (...) {
    // A report that cannot be sent never stops the build.
  }
}

namespace {

// Most tool output needs no escaping; such text is copied as it is.
bool plain_json_text(std::string_view text) {
  for (char c : text)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

}  // namespace

void EventSink::emit_build_log(std::string_view line) {
  if (!events_) return;
  begin_payload("line");
  if (plain_json_text(line)) {
    payload_ += '"';
    payload_ += line;
    payload_ += '"';
  } else {
    json::append_quoted(payload_, line);
  }
  send("build-log");
}

void EventSink::emit_build_stage(std::string_view stage) {
  if (!events_) return;
  begin_payload("stage");
  json::append_quoted(payload_, stage);
  send("build-stage");
}

void EventSink::emit_build_progress(float pct) {
  if (!events_) return;
  begin_payload("pct");
  // Not finite: null (float32 writes it so).
  payload_ += json::write_compact(json::Value::float32(pct));
  send("build-progress");
}

}  // namespace pelk::engine
