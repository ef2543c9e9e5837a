#pragma once
// A project's own JSON files (package.json, tauri.conf.json, ...), read leniently.
#include <filesystem>
#include <optional>

#include "util/json.h"

namespace pelk::engine {

// The one JSON value in the file after any leading byte-order marks; nothing when the file
// cannot be read, is not UTF-8, or is not JSON.
std::optional<json::Value> read_json_file(const std::filesystem::path& path);

// The member's text when it is a JSON string.
std::optional<std::string> string_member(const json::Value& value, std::string_view key);

}  // namespace pelk::engine
