#pragma once
// Files written for the user to open live in a folder of this user's alone, never in a shared
// one where another user could read them or plant a link for us to write through:
// $XDG_RUNTIME_DIR/pelk-builder-logs when $XDG_RUNTIME_DIR is a folder of this user's alone,
// else <temp>/pelk-builder-logs-<uid>, made 0700.
#include <filesystem>
#include <string>

#include "util/atomic_file.h"
#include "util/result.h"

namespace pelk::posix {

// Writes the file file_name in the folder with the bytes that write puts into it, and answers
// the file's path. The file is owner-only (0600) and replaces the name whole: a link found
// there is replaced, never followed. The folder is opened once, without following a link,
// checked through that descriptor, and written in through it, so swapping it meanwhile
// changes nothing. A folder found at the folder's name that is not a folder of this user's
// alone (a link, a file, another user's, or open to others) is left as it is, and the file
// goes into a folder of this user's alone beside it, "<name>-XXXXXX": the one found there
// already, else a new one. Errors: the system's error text.
Result<std::filesystem::path> write_user_file(const std::string& file_name, const FileBytesWriter& write);

}  // namespace pelk::posix
