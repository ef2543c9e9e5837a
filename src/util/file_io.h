#pragma once
// Reading whole files. Reading never blocks: a FIFO, a device or a folder in place of a
// file is refused at once, never waited on.
#include <filesystem>
#include <optional>
#include <string>

#include "util/json.h"
#include "util/result.h"
#include "util/unique_fd.h"

namespace pelk {

// Opens a regular file (links followed) for reading. Anything else fails: a folder with
// "Is a directory", any other kind of file with "Invalid argument". Errors are the system's
// error text.
Result<UniqueFd> open_regular_file(const std::filesystem::path& path);

// Reads fd from its position to the end.
Result<std::string> read_to_end(int fd);

// Reads a whole regular file. Errors are the system's error text.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// The JSON value of a record or project file: a regular file of valid UTF-8 whose leading
// byte-order marks are dropped before parsing; nothing when it cannot be read or parsed.
std::optional<json::Value> read_json_file(const std::filesystem::path& path, const json::ParseOptions& options = {});

}  // namespace pelk
