#include "shell/page_call.h"

namespace pelk {

PageCall read_page_call(std::string_view message) {
  PageCall call;
  std::size_t space = message.find(' ');
  if (space == std::string_view::npos || space == 0) return call;
  call.id.assign(message.substr(0, space));
  auto body = json::parse(message.substr(space + 1));
  if (!body) {
    call.error = body.error();
    return call;
  }
  if (!body->is_object()) {
    call.error = json::invalid_type(body.value(), "a call object");
    return call;
  }
  const json::Value* command = body->find("command");
  if (!command) {
    call.error = "missing field `command`";
    return call;
  }
  if (!command->is_string()) {
    call.error = json::invalid_type(*command, "a string");
    return call;
  }
  call.command = command->as_string();
  // A call without "args" carries no arguments: an empty object.
  if (const json::Value* args = body->find("args")) call.args = *args;
  return call;
}

}  // namespace pelk
