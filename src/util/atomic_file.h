#pragma once
// Replacing a file so that a crash leaves either the old or the new content, never a mix:
// write a temporary file beside it, flush it to disk, then rename it over the old one.
//
// A process killed between creating and renaming leaves its temporary file behind,
// "{name}.tmp-{pid}-{n}". Listings never show such files; they and the next replacement of
// the same file remove them once they are stale: written by another process that has ended,
// or older than any write takes, or by this process but no longer being written. A write in
// progress is never removed.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelk {

// mode applies to a newly created file (0600 keeps a secret owner-only). Errors are the
// system's error text.
Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                               mode_t mode = 0644);

// Puts a file's bytes into the open file fd; errors are the system's error text.
using FileBytesWriter = std::function<Status(int fd)>;
// The writer of bytes held in memory; they must outlive it.
FileBytesWriter write_bytes(std::string_view bytes);

// The same inside the open folder dir_fd, with the bytes that write puts into the new file,
// so they need not be gathered first. The temporary file is ".tmp-{pid}-{n}" whatever the
// target's name, so any name that fits the folder can be written.
Status replace_file_at(int dir_fd, const std::string& name, const FileBytesWriter& write, mode_t mode);

// True when name is a temporary file of replace_file_atomically for a file named target_name.
bool is_replacement_temp(std::string_view name, std::string_view target_name);
// Whether such a temporary file, last modified at mtime (Unix seconds), is a leftover.
bool is_stale_replacement_temp(std::string_view name, std::int64_t mtime);
// Removes the stale temporary files of the file named target_name inside folder.
void remove_stale_replacement_temps(const std::filesystem::path& folder, std::string_view target_name);
// Removes the stale temporary files of every file inside folder: for folders that hold only
// this program's records, where a leftover would otherwise stay until its file is replaced
// again, which may be never.
void remove_all_stale_replacement_temps(const std::filesystem::path& folder);

}  // namespace pelk
