#pragma once
// Paths as the page holds them. The page's texts are Unicode, a Linux file name is any bytes
// but NUL. A path that is valid UTF-8 travels as it is; any other byte travels as a NUL
// followed by two hex digits, so the core opens the very file that was dropped or copied.
// No real path holds a NUL, so no real path is ever read as such an escape.
#include <filesystem>
#include <string>
#include <string_view>

namespace pelk {

// The path's text for the page: valid UTF-8, unchanged when the path already is.
std::string page_path_text(std::string_view native);

// The path a text from the page names. A text with a NUL that is no escape, or an escape of
// a NUL, names no file: the empty path, which never exists.
std::filesystem::path path_from_page_text(std::string_view text);

}  // namespace pelk
