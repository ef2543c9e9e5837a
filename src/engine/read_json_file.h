#pragma once
// A project's own JSON files (package.json, tauri.conf.json, ...), read leniently with the
// records' reader.
#include <optional>
#include <string>
#include <string_view>

#include "util/file_io.h"
#include "util/json.h"

namespace pelk::engine {

// The member's text when it is a JSON string.
std::optional<std::string> string_member(const json::Value& value, std::string_view key);

}  // namespace pelk::engine
