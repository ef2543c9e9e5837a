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
};

}  // namespace pelk
