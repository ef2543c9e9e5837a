#pragma once
// Listing an open folder through a descriptor: the listing opens one of its own, so the
// caller's descriptor keeps its place and stays the caller's.
#include <functional>

namespace pelk {

// Calls each with the name and type (a dirent d_type, DT_UNKNOWN where the file system does
// not say) of every entry but "." and ".."; each answers false to stop. Nothing is listed
// when the folder cannot be read.
void for_each_entry(int dir_fd, const std::function<bool(const char* name, unsigned char type)>& each);

}  // namespace pelk
