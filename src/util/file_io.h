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

// A file that may not be there: nothing when no entry of that name exists, its bytes, or why
// it cannot be read. Any other failure (a read error, a folder or a link to nothing in its
// place) is a reason, never absence: a file that is there is never taken for a missing one.
Result<std::optional<std::string>> read_existing_file(const std::filesystem::path& path);

// The reason given for a file whose bytes are not UTF-8.
inline constexpr const char* kNotUtf8 = "not UTF-8 text";

// A record or project file as it stands: nothing when it is not there, its JSON value (UTF-8,
// leading byte-order marks dropped), or why it cannot be read: the read error, kNotUtf8, or
// the parser's reason.
Result<std::optional<json::Value>> read_json_record(const std::filesystem::path& path,
                                                    const json::ParseOptions& options = {});

}  // namespace pelk
