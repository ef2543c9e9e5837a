#pragma once
// Unpacks a zip into a folder, safely: entries whose names would leave the folder are
// skipped, links become plain files holding their target text, and nothing is ever written
// outside the folder.
#include <filesystem>

#include "util/result.h"

namespace pelk::zip {

// Extracts every entry in archive order into `dest` (created when missing):
// - entries with a NUL in the name, a root, drive, share or device prefix, ".." above the
//   top, or "__MACOSX" as first component are skipped;
// - a name ending in "/" or "\" makes a folder; any other entry makes a file (an existing
//   one is truncated, so a later entry of the same name wins);
// - no permissions, attributes or times are taken from the zip.
// Any failure ends the extraction at once with "Could not extract the zip: {error}", and
// what was written so far stays.
Status extract_zip(const std::filesystem::path& zip, const std::filesystem::path& dest);

}  // namespace pelk::zip
