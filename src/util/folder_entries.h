#pragma once
// Listing an open folder through the caller's own descriptor: the listing opens none of its
// own, so a walk down a tree holds one descriptor per level, and a folder that could be
// opened can always be listed. A read that breaks off is never taken for the folder's end.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace pelk {

// Calls each with the name and type (a dirent d_type, DT_UNKNOWN where the file system does
// not say) of every entry but "." and ".."; each answers false to stop. The listing starts
// at the folder's beginning and moves the descriptor's place in it, so one descriptor is
// listed by one caller at a time. Answers 0, or the system's error code when the folder
// could not be read (to its end, or until each stopped).
int for_each_entry(int dir_fd, const std::function<bool(const char* name, unsigned char type)>& each);

// The names of every entry but "." and "..", read before any is looked into: the descriptor
// is free again for what the caller does with them. Nothing when the folder could not be
// read to its end.
std::optional<std::vector<std::string>> entry_names(int dir_fd);

// Lists the folder at path as for_each_entry does, through a descriptor of its own that each
// is given to look into the entries with. A folder that cannot be opened lists nothing,
// unless for a shortage (is_shortage); then, as when the folder could not be read to its
// end, the answer is folder_not_listed's sentence.
Status list_folder(const std::filesystem::path& folder,
                   const std::function<bool(int dir_fd, const char* name, unsigned char type)>& each);

// Whether the entry name of the open folder is a folder, links followed; type as
// for_each_entry gives it, looked into only where it does not tell.
bool is_folder_entry(int dir_fd, const char* name, unsigned char type);

// Whether a folder that could not be opened for this reason must fail the listing it belongs
// to: for want of descriptors or memory, now, a list without it would be short unseen. One
// that cannot be opened otherwise is left out, as one its user may not read. A folder that
// was opened but could not be read to its end always fails the listing.
bool is_shortage(int error);

// "{folder} could not be {what_failed}: {the system's error text}", what_failed being
// "opened" or "read".
std::string folder_not_listed(std::string_view folder, const char* what_failed, int error);

}  // namespace pelk
