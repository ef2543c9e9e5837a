#pragma once
// Files written for the user to open live in a folder of this user's alone, never in a shared
// one where another user could read them or plant a link for us to write through:
// $XDG_RUNTIME_DIR/pelk-builder-logs when $XDG_RUNTIME_DIR is a folder of this user's alone,
// else <temp>/pelk-builder-logs-<uid>, made 0700.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelk::posix {

// Writes bytes as file_name in the folder and answers the file's path. The file is owner-only
// (0600) and replaces the name whole: a link found there is replaced, never followed. A
// folder found at the folder's name that is not a folder of this user's alone (a link, a
// file, another user's, or open to others) is left as it is, and the file goes into a new
// folder made for it alone beside it. Errors: the system's error text.
Result<std::filesystem::path> write_user_file(const std::string& file_name, std::string_view bytes);

}  // namespace pelk::posix
