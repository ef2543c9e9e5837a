#pragma once
// Named events from the core to the page ("build-log", "tools-log", ...).
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/line_batch.h"

namespace pelk {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Callable from any thread; events reach the page in the order they were emitted.
  // payload_json is one compact JSON value.
  virtual void emit(std::string_view event, std::string payload_json) = 0;

  // Output lines, one event each, in order: the payload of a line is the object
  // {fields_json,"line":line}, where fields_json holds compact members
  // ("\"project\":\"p\",\"id\":\"1\"") and the line is written as a JSON string. Tools print
  // thousands of lines a second; a sink may carry such events together, as long as each
  // still arrives as its own event.
  virtual void emit_lines(std::string_view event, std::string_view fields_json, const LineBatch& lines) {
    for (std::string_view line : lines) {
      std::string payload;
      payload.reserve(fields_json.size() + line.size() + 12);
      payload += '{';
      payload += fields_json;
      payload += ",\"line\":";
      json::append_quoted(payload, line);
      payload += '}';
      emit(event, std::move(payload));
    }
  }
};

}  // namespace pelk
