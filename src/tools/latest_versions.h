#pragma once
// The newest versions as their sources tell them: the Node.js release index, the npm
// registry's latest document and `rustup check`.
#include <optional>
#include <string>
#include <string_view>

namespace pelk {

// The version of the first release whose `lts` is a text, its leading "v"s removed; nothing
// when that release's version is not a text, or the body is not such an index.
std::optional<std::string> latest_node_lts(std::string_view index_body);

// The document's text `version`, unchanged.
std::optional<std::string> latest_npm(std::string_view latest_body);

// From rustup's check: the last line starting with "stable" decides; "->" gives the version
// after it, "up to date" in any letter case the installed one.
std::optional<std::string> latest_rust_stable(std::string_view check_output, const std::string& installed);

}  // namespace pelk
