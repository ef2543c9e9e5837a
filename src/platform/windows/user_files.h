#pragma once
// Where Windows keeps the files written for the user to open: <temp>\pelk-builder-logs, the
// temporary folder being the user's own there.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelk::windows {

// Writes bytes as file_name in the folder (created with its parents; an existing file is
// truncated) and answers the file's path. Errors: the system's error text.
Result<std::filesystem::path> write_user_file(const std::string& file_name, std::string_view bytes);

}  // namespace pelk::windows
