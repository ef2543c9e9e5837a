#pragma once
// Turns an entry's name into a path below the target folder, or refuses it. Names are read
// the way Windows reads paths, so both `/` and `\` separate components and drive, share and
// device prefixes are recognised whatever system unpacks the zip.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelk::zip {

// The cleaned components to join below the target folder (none: the folder itself), or
// nothing when the entry is to be skipped: a NUL in the name, a root, drive, share or device
// prefix, ".." climbing above the top, or "__MACOSX" as the first component.
// "." is passed over and ".." removes the component before it, so joining needs no help
// from the file system.
std::optional<std::vector<std::string>> safe_entry_path(std::string_view name);

}  // namespace pelk::zip
