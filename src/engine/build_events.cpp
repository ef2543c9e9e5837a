#include "engine/build_events.h"

#include <cstdint>
#include <cstring>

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

namespace {

bool needs_escape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

// Most tool output needs no escaping; such text is copied as it is. This runs for every
// output line, so it looks at eight bytes at a time.
bool plain_json_text(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  // Whether some byte of w is below n (n at most 0x80).
  auto has_below = [](std::uint64_t w, std::uint64_t n) { return (w - kOnes * n) & ~w & kHighs; };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if (has_below(w, 0x20) | has_below(w ^ (kOnes * '"'), 1) | has_below(w ^ (kOnes * '\\'), 1)) return false;
  }
  for (; i < text.size(); ++i)
    if (needs_escape(text[i])) return false;
  return true;
}

}  // namespace

void EventSink::emit_build_log(std::string_view line) {
  if (!events_) return;
  // One buffer per thread, reused for every line: the sink copies what it keeps.
  thread_local std::string quoted;
  quoted.clear();
  if (plain_json_text(line)) {
    quoted += '"';
    quoted += line;
    quoted += '"';
  } else {
    json::append_quoted(quoted, line);
  }
  try {
    events_->emit_line("build-log", fields_, quoted);
  } catch (...) {
    // A report that cannot be sent never stops the build.
  }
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
