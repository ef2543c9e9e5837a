#pragma once
// One call from the page's bridge script: "<id> <json>", the JSON being
// {"command": name, "args": {...}}. The id stands in front of the JSON so that a call whose
// JSON the reader refuses (a lone UTF-16 surrogate that JSON.stringify wrote as \ud800) is
// still answered, with the reader's error.
#include <string>
#include <string_view>

#include "util/json.h"

namespace pelk {

struct PageCall {
  std::string id;  // empty: the message names no call, so there is nobody to answer
  std::string command;
  json::Value args = json::Value::object();
  std::string error;  // not empty: the call cannot run and is answered with this
};

PageCall read_page_call(std::string_view message);

}  // namespace pelk
