#pragma once
// Where Windows keeps the files written for the user to open: <temp>\pelk-builder-logs, the
// temporary folder being the user's own there.
#include <filesystem>
#include <string>

#include "util/atomic_file.h"
#include "util/result.h"

namespace pelk::windows {

// Writes file_name in the folder (created with its parents; an existing file is truncated)
// with the bytes that write puts into it, and answers the file's path. Errors: the system's
// error text.
Result<std::filesystem::path> write_user_file(const std::string& file_name, const FileBytesWriter& write);

}  // namespace pelk::windows
