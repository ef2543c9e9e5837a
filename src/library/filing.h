#pragma once
// Filing dropped or added items into a build: the sub-folder by kind, a free name, a copy.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace pelk {

// A build folder's sub-folders that filed items and a build's copies go into.
inline constexpr const char* kKindFolders[] = {"source", "docs", "output", "files"};

struct FiledItem {
  std::string folder;  // "source", "docs", "output" or "files"
  std::string name;    // the name the copy received
};

// Copies the item into the build folder's sub-folder for its kind under a name nothing there
// has yet, and never under a copy's temporary name (util/copy_temporary.h), which sweeps
// remove. Choosing the name and creating it are one step, so two filings never take the
// same name. A folder that holds the build folder is copied without it. A filing that fails
// leaves nothing of the item behind.
Result<FiledItem> file_item(const std::filesystem::path& build_dir, const std::filesystem::path& item);

// name, or the first "stem (n).ext" from n = 2 on, whichever folder does not hold yet in
// any letter case and is no copy's temporary name. For a file that another program will
// create there. The functions below choose names the same way; a folder that cannot be read
// to its end frees no name: the answer is then the sentence saying so.
Result<std::string> free_name(const std::filesystem::path& folder, const std::string& name);

// Copies the file at from (links followed) into folder under name or, when folder holds that
// name already in any letter case, under the first free "stem (n).ext"; answers the name the
// copy received. The copy is made under a temporary name and flushed to disk before it gets
// its own, so a copy cut short, even by a kill or a power loss, is never found under that
// name; what a kill leaves of it is removed later (util/copy_temporary.h). A copy that fails
// leaves nothing behind. Errors: the system's text.
Result<std::string> copy_file_to_free_name(const std::filesystem::path& from, const std::filesystem::path& folder,
                                           const std::string& name);

// Moves the file at from into folder (on the same file system) under name or, when folder
// holds that name already in any letter case, under the first free "stem (n).ext"; never
// replaces a file. Where the file system has neither no-replace renames nor links (FAT,
// exFAT), the file is copied as copy_file_to_free_name copies, and from is removed only once
// the whole copy has its name on disk. Answers the name it received. Errors: the system's
// text; from then stays.
Result<std::string> move_file_to_free_name(const std::filesystem::path& from, const std::filesystem::path& folder,
                                           const std::string& name);

// Copies a folder's content, leaving out ".git", "target" and "node_modules" folders inside
// it. skip_dir names a folder (by identity) that is left out wherever it appears. A folder
// inside that could not be read to its end fails the copy, naming it.
Status copy_folder(const std::filesystem::path& from, const std::filesystem::path& to,
                   const std::filesystem::path& skip_dir = {});

// Whether a folder of this name inside a copied folder is left out of the copy.
bool is_left_out_folder(std::string_view name);

// An existing regular file (links followed) whose extension is "zip" in any ASCII case.
bool is_zip_file(const std::filesystem::path& path);

// The sub-folder an item with this name goes to when it is not a folder.
std::string kind_folder(std::string_view file_name);

}  // namespace pelk
