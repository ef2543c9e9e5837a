#pragma once
// Filing items into an existing build, optionally moving those that come from the library.
#include <string>
#include <vector>

#include "core/app.h"
#include "util/result.h"

namespace pelk {

// Answers the names the items received. An item moved from the library that could not all
// be removed from its old place is named, with what stayed, in an error once every item is
// filed.
Result<std::vector<std::string>> add_files(App& app, const std::string& project, const std::string& id,
                                           const std::vector<std::string>& paths, bool move_from_library);

// The text test: the item's path begins with the root's path and one separator, both with
// '/' as '\' and lower-cased.
bool lies_inside_library(const std::string& item, const std::string& root);

}  // namespace pelk
