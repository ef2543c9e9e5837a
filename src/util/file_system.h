#pragma once
// File-system helpers whose errors are the system's error text.
#include <cstddef>
#include <filesystem>

#include "util/result.h"

namespace pelk {

// Creates a folder and its missing parents; an existing folder is fine.
Status create_dir_all(const std::filesystem::path& path);
// True for an existing folder (links followed).
bool is_existing_dir(const std::filesystem::path& path);
bool is_existing_file(const std::filesystem::path& path);
// True when both paths name the same existing folder or file (links followed), or are the
// same text.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Writes every byte, retrying short and interrupted writes.
Status write_all(int fd, const void* data, std::size_t size);

}  // namespace pelk
