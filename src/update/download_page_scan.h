#pragma once
// Finding the newest installer named on the product's download page: the text just before
// each ".exe" that mentions "builder" is searched for dotted version numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelk {

// Closes a token of digits and dots: trimmed of dots, a version of at least three parts that
// is greater than the window's best (plain list order, a longer list winning on an equal
// start) becomes the best. The token is emptied.
void keep_highest_version(std::string& token, std::optional<std::vector<std::uint32_t>>& window_best);

// The newest version in the page's installer names, normalised ("00.01.025" gives "0.1.25"),
// or nothing. Linear in the page's length.
std::optional<std::string> scan_download_page(std::string_view page);

}  // namespace pelk
