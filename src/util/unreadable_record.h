#pragma once
// The records the program keeps (meta.json, project.json, android-options.json, settings.json)
// may be edited by hand. One that is there but cannot be read is never written over: it may
// hold what the user has nowhere else. A command refuses with a sentence that names it; a
// build, which must record its outcome and has nobody to ask, moves it aside first.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelk {

// "{what_was} not saved: {file} cannot be read ({reason}), ..." with what the user can do;
// what_was is "The note was", "The settings were".
std::string not_saved_over_unreadable(std::string_view what_was, const std::filesystem::path& file,
                                      std::string_view reason);

// Renames file to "{name}.unreadable-{n}" in its folder, n the first free number from 1, never
// replacing anything there. Answers the new name, or the system's error text.
Result<std::string> set_unreadable_aside(const std::filesystem::path& file);

}  // namespace pelk
