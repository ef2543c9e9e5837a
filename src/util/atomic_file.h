#pragma once
// Replacing a file so that a crash leaves either the old or the new content, never a mix:
// write a temporary file beside it, flush it to disk, then rename it over the old one.
#include <filesystem>
#include <string_view>
#include <sys/types.h>

#include "util/result.h"

namespace pelk {

// mode applies to a newly created file (0600 keeps a secret owner-only). Errors are the
// system's error text.
Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                               mode_t mode = 0644);

// Reads a whole file. Errors are the system's error text.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace pelk
