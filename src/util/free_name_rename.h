#pragma once
// Moving a folder to a name no one else has taken, without ever replacing anything there.
#include <optional>
#include <string>
#include <string_view>

namespace pelk {

// Renames the folder name in the open folder from_dir_fd to "{prefix}{n}" in the open folder
// to_dir_fd, with n the first free number from number on (at most 1,000 tried); number is
// left past the one taken. Where the file system has no no-replace renames (NFS, FAT), the
// name is looked at first and a plain rename used. Answers the new name, or nothing with
// errno saying why.
std::optional<std::string> rename_to_free_name(int from_dir_fd, const char* name, int to_dir_fd,
                                               std::string_view prefix, unsigned& number);

}  // namespace pelk
