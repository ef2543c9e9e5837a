#pragma once
// A project's own JSON files (package.json, tauri.conf.json, ...), read leniently with the
// records' reader, and never more than a bound: they come from a dropped zip.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "util/file_io.h"
#include "util/json.h"

namespace pelk::engine {

// A project's JSON file is a few KiB; one this large is not read.
inline constexpr std::uintmax_t kMaxProjectJsonBytes = 4 * 1024 * 1024;
// Nor one of more values: a real one holds hundreds, and eas.json is copied twice when the
// Google Play settings are written into it.
inline constexpr std::size_t kMaxProjectJsonValues = 1 << 16;

// The file's JSON value; nothing when it is missing, not valid JSON, or past either bound.
std::optional<json::Value> read_project_json(const std::filesystem::path& file, const json::ParseOptions& options = {});

// "{name} is larger than 4 MiB ..." for the first of files (paths under root) that is a
// regular file over the bound, else nothing.
std::optional<std::string> oversized_project_file(const std::filesystem::path& root,
                                                  std::initializer_list<std::string_view> files);

// The member's text when it is a JSON string.
std::optional<std::string> string_member(const json::Value& value, std::string_view key);

}  // namespace pelk::engine
