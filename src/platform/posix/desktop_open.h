#pragma once
// The desktop on Linux: xdg-open opens folders, files and addresses; the file manager's
// D-Bus service shows a file in its folder, else its folder is opened.
#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace pelk::posix {

Status open_location(const std::filesystem::path& path);
Status show_file_in_folder(const std::filesystem::path& file);
Status open_text_file(const std::filesystem::path& file);
Status open_address(const std::string& address);

// The file: address of a path, every byte outside the unreserved set percent-encoded, so the
// text is safe inside the D-Bus call's argument.
std::string file_uri(const std::filesystem::path& path);
// The gdbus call of org.freedesktop.FileManager1.ShowItems for one file.
std::vector<std::string> show_items_command(const std::filesystem::path& file);

}  // namespace pelk::posix
