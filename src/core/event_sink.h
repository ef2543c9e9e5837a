#pragma once
// Named events from the core to the page ("build-log", "tools-log", ...).
#include <string>
#include <string_view>

namespace pelk {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Callable from any thread; events reach the page in the order they were emitted.
  // payload_json is one compact JSON value.
  virtual void emit(std::string_view event, std::string payload_json) = 0;

  // An output line: the payload is the object {fields_json,"line":line_json}, where
  // fields_json holds compact members ("\"project\":\"p\",\"id\":\"1\"") and line_json is a
  // JSON string. Tools print thousands of lines a second; a sink may carry a run of such
  // events with the same fields together, as long as each still arrives as its own event.
  virtual void emit_line(std::string_view event, std::string_view fields_json, std::string_view line_json) {
    std::string payload;
    payload.reserve(fields_json.size() + line_json.size() + 10);
    payload += '{';
    payload += fields_json;
    payload += ",\"line\":";
    payload += line_json;
    payload += '}';
    emit(event, std::move(payload));
  }
};

}  // namespace pelk
