#pragma once
// Known folders of the user and the program's own path.
#include <filesystem>

#include "util/result.h"

namespace pelk {

// The roaming application-data folder: $XDG_CONFIG_HOME, else ~/.config.
Result<std::filesystem::path> config_home();
// The Documents folder: $XDG_DOCUMENTS_DIR, else the user-dirs.dirs entry, else ~/Documents.
Result<std::filesystem::path> documents_folder();
// The temporary folder: $TMPDIR, else /tmp.
std::filesystem::path temp_folder();
// The running program's full path.
Result<std::filesystem::path> own_program_path();

}  // namespace pelk
